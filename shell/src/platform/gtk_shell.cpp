/*
 * Owns the program's windows by label and connects their pages with the native side. A page's
 * message is checked, then runs either a granted page-API operation or a command from the
 * dispatcher, and its answer goes back through a reply that settles once. In the other direction,
 * events travel as scripts evaluated in the pages. Opening a window sets up its bridge, navigation
 * rules, dialogs and close handling; when it is destroyed it leaves the map, and losing the main
 * window ends the program.
 */
#include "platform/gtk_shell.h"

#include <fontconfig/fontconfig.h>

#include <array>
#include <memory>
#include <variant>
#include <vector>

#include "lib/deep_link.h"
#include "lib/guard.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "lib/page_message.h"
#include "platform/appearance.h"
#include "platform/http_client.h"
#include "platform/script_dialogs.h"
#include "platform/shell_rules.h"
#include "platform/url_opener.h"
#include "platform/web_context.h"
#include "platform/window_close.h"
#include "platform/window_drag.h"

namespace vorn::shell {

extern const char* const k_page_api_js;

namespace {

constexpr std::string_view k_page_api_prefix = "brael:";
constexpr const char* k_handler_name = "brael";
// Sent to a window's own page just before the window closes, so it saves what it holds back.
constexpr std::string_view k_window_closing_event = "window-closing";

// What a window's message handler knows: the shell, the window's own label, fixed when the
// window was made, so a page can never speak for another window, and the key its top frame's
// page API signs calls with.
struct bridge_binding {
  gtk_shell* shell;
  std::string label;
  std::string key;
  // Null until open_window has created the view; is_own_page refuses calls that come before that.
  WebKitWebView* view = nullptr;
};

// Runs when the signal's closure is dropped, which makes the connection the owner of the binding.
void free_binding(gpointer data, GClosure*) { delete static_cast<bridge_binding*>(data); }

// Lower-cased, as the URI parser normalises it.
std::string scheme_of(const char* uri) {
  // Missing and unparsable addresses both give an empty scheme, which matches none of the schemes
  // compared here.
  const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
  return scheme ? scheme : "";
}

bool is_own_page(WebKitWebView* view) { return view && scheme_of(webkit_web_view_get_uri(view)) == k_scheme; }

// The reply to one page call. It settles exactly once: later answers are dropped, and a call
// that nobody answered fails when its last responder goes.
class pending_reply {
 public:
  // Holds references to the reply and its context, because the answer may come long after the
  // message callback has returned.
  pending_reply(WebKitScriptMessageReply* reply, JSCContext* context)
      : m_reply(webkit_script_message_reply_ref(reply)), m_context(JSC_CONTEXT(g_object_ref(context))) {}
  pending_reply(const pending_reply&) = delete;
  pending_reply& operator=(const pending_reply&) = delete;
  ~pending_reply() {
    // Comes before the references are released, since answering uses both.
    if (!m_answered) answer(fail("The call was not answered"));
    webkit_script_message_reply_unref(m_reply);
    g_object_unref(m_context);
  }

  void answer(const command_result& result) noexcept {
    if (m_answered) return;
    // Set before anything is sent, so an attempt that throws part way is not followed by a second
    // one from the destructor.
    m_answered = true;
    guarded("answer a page call", [&] {
      if (result.error) {
        webkit_script_message_reply_return_error_message(m_reply, result.error->c_str());
        return;
      }
      // Text that is not valid UTF-8 gets replacement characters; the default handler would throw
      // and the page would miss its answer.
      std::string json = result.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      JSCValue* value = jsc_value_new_from_json(m_context, json.c_str());
      if (!value) {
        webkit_script_message_reply_return_error_message(m_reply, "The answer could not be read");
        return;
      }
      webkit_script_message_reply_return_value(m_reply, value);
      g_object_unref(value);
    });
  }

 private:
  WebKitScriptMessageReply* m_reply;
  JSCContext* m_context;
  bool m_answered = false;
};

nlohmann::json message_of(JSCValue* value) {
  // A value without a JSON form, such as undefined, gives null text and so a JSON null. Malformed
  // text gives a discarded value instead of an exception.
  char* text = jsc_value_to_json(value, 0);
  nlohmann::json message = text ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
  g_free(text);
  return message;
}

// Page messages are untrusted input: only the top frame of the app's own pages may call, and
// every member is checked before use.
gboolean page_message_cb(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                         bridge_binding* binding) {
  // Shared by the copies of the responder: a command that answers later keeps one, and when the
  // last copy goes unanswered the destructor fails the call.
  auto pending = std::make_shared<pending_reply>(reply, jsc_value_get_context(value));
  responder respond = [pending](command_result result) { pending->answer(result); };
  bool handled = guarded("handle a page call", false, [&] {
    if (!is_own_page(binding->view)) {
      respond(fail(std::string(k_not_from_own_page)));
      return true;
    }
    auto read = read_page_message(message_of(value), binding->key);
    // The reader gives either an error text for the page or a call whose parts have been checked.
    if (auto* error = std::get_if<std::string>(&read)) {
      respond(fail(*error));
      return true;
    }
    auto& call = std::get<page_message>(read);
    binding->shell->handle_page_call(binding->label, call.name, call.args, respond);
    return true;
  });
  // The body returns true on every path, so false is the fallback handed to guarded. If an answer
  // went out before the failure, this one is dropped.
  if (!handled) pending->answer(fail("The call failed"));
  // TRUE stops further handlers; the reply is settled through the pending object, now or later.
  return TRUE;
}

void refuse_navigation(WebKitPolicyDecision* decision, const char* uri) {
  webkit_policy_decision_ignore(decision);
  log::debug("[Navigation] Refused %s", uri ? without_query(uri).c_str() : "");
}

// Windows stay on the app's own pages: web addresses the user clicks open in the browser,
// anything else is refused. blob: and data: addresses pass only as downloads of the top frame
// (the backup export); in a frame inside the page they never load.
gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          const app_context* context) {
  return guarded("decide on a navigation", FALSE, [&]() -> gboolean {
    // The navigation step below lets blob and data addresses through, so they are decided here,
    // where it is known whether the response is the top frame's main resource. FALSE leaves other
    // schemes to WebKit's default handling.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision));
      std::string scheme = scheme_of(uri);
      if (scheme != "blob" && scheme != "data") return FALSE;
      if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision))
        webkit_policy_decision_download(decision);
      else
        refuse_navigation(decision, "a data or blob frame");
      return TRUE;
    }
    // Navigations and requests for new windows both carry this type of decision.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string scheme = scheme_of(uri);
    std::string_view address = uri ? uri : "";
    // This covers navigation inside the window. A request for a new window goes on to the part
    // below even for the app's own address, so no web view is opened for it.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (scheme == k_scheme || scheme == "blob" || scheme == "data" || address == "about:blank" ||
         address == "about:srcdoc"))
      return FALSE;
    // Ignored first, so the window stays on its page whether or not the address then opens
    // outside.
    webkit_policy_decision_ignore(decision);
    // The address must come from a user's action and lie in the opener scope; a script that
    // navigates by itself cannot start the browser.
    if (uri && webkit_navigation_action_is_user_gesture(action) && address_in_scope(context->perms.opener_scope, uri))
      (void)open_with_default_handler(uri);
    else
      log::debug("[Navigation] Refused %s", uri ? without_query(uri).c_str() : "");
    return TRUE;
  });
}

// JSON with only ASCII is also a valid JavaScript expression.
std::string event_script(std::string_view event, const nlohmann::json& payload) {
  // The first half skips pages where the receiving function does not exist yet. The event
  // "window-closing" with an empty object becomes: window.__BRAEL_DELIVER__ &&
  // window.__BRAEL_DELIVER__("window-closing", {});
  return "window.__BRAEL_DELIVER__ && window.__BRAEL_DELIVER__(" + nlohmann::json(std::string(event)).dump(-1, ' ', true) +
         ", " + payload.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
}


// Whether fontconfig knows a font of this family, by fontconfig's own comparison of names.
bool font_family_installed(std::string_view family) {
  FcPattern* pattern = FcPatternCreate();
  // Fontconfig copies the string, so the temporary may end with this statement.
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(std::string(family).c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  // Listing returns fonts that really have the family; fontconfig's matching would offer the
  // nearest substitute and make every family look installed. The null configuration means the
  // current one.
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  bool found = fonts != nullptr && fonts->nfont > 0;
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

// Worked out once: the desktop's fonts do not change under a running program often enough to matter,
// and a font added meanwhile is found by the next start.
WebKitUserStyleSheet* desktop_font_sheet() {
  // The static pointer keeps its reference until the program ends, and the windows' content
  // managers share the one sheet.
  static WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
      desktop_font_style_sheet(installed_font_stack(font_family_installed)).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  return sheet;
}

// The page API goes into the top frame only, with the window's label and its key as the
// arguments of the script's function, so neither becomes a global of the page.
WebKitUserContentManager* content_manager_for(const std::string& label, const std::string& key) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_add_style_sheet(ucm, desktop_font_sheet());
  // The script's text is a function expression, called here with both values. They are written as
  // JSON strings, so quotes in a label cannot break out of the literal. Injection at document
  // start puts the page API in place before the page's own scripts run.
  std::string script = std::string(k_page_api_js) + "(" + nlohmann::json(label).dump(-1, ' ', true) + ", " +
                       nlohmann::json(key).dump() + ");\n";
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, user_script);
  // The manager holds its own reference to the script.
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, k_handler_name, nullptr);
  return ucm;
}

// A random key made anew for each window opened, so one window's key does not fit another's calls.
std::string new_call_key() {
  gchar* uuid = g_uuid_string_random();
  std::string key = uuid;
  g_free(uuid);
  return key;
}

}  // namespace

gtk_shell::gtk_shell(GtkApplication* app, const app_context& context, const dispatcher& commands)
    : m_app(app), m_context(context), m_commands(commands) {
  // The callback captures this shell, so the destructor takes it back; a download reported
  // afterwards would otherwise reach a destroyed object.
  tell_about_downloads([this](std::string_view event, const nlohmann::json& payload) { emit(event, payload); });
}

gtk_shell::~gtk_shell() { tell_about_downloads(nullptr); }

shell_error gtk_shell::open_downloads_folder() {
  std::string folder = download_directory();
  // Creates the folder where it is missing, so there is something to open before the first
  // download; an existing folder is left as it is.
  g_mkdir_with_parents(folder.c_str(), 0755);
  char* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  if (!uri) return "Failed to open the Downloads folder";
  shell_error result = open_with_default_handler(uri);
  g_free(uri);
  return result;
}

// Gives null if the label is already open. The same key goes into the page's script and into the
// binding, since calls are checked against the binding's copy.
shell_window* gtk_shell::open_window(const window_config& config) {
  if (m_windows.contains(config.label)) return nullptr;
  std::string key = new_call_key();
  WebKitUserContentManager* ucm = content_manager_for(config.label, key);
  // The signal connection owns the binding and frees it with the closure. The plain pointer is
  // kept here because the view can be filled in only after the window exists.
  auto* binding = new bridge_binding{this, config.label, key};
  g_signal_connect_data(ucm, (std::string("script-message-with-reply-received::") + k_handler_name).c_str(),
                        G_CALLBACK(page_message_cb), binding, free_binding, GConnectFlags(0));
  shell_window created = create_window(m_app, config, ucm, m_first_view);
  g_object_unref(ucm);
  binding->view = created.view;
  // The first view is remembered and handed to create_window for later windows; the first window
  // itself gets null.
  if (!m_first_view) m_first_view = created.view;
  // GLib takes signal data as a plain pointer, hence the cast; the callback receives the context
  // as const again.
  g_signal_connect(created.view, "decide-policy", G_CALLBACK(decide_policy_cb), const_cast<app_context*>(&m_context));
  g_signal_connect(created.window, "destroy", G_CALLBACK(window_destroyed_cb), this);
  // A copy of the label on the window lets the destroy handler recognise the main window without
  // searching the map.
  g_object_set_data_full(G_OBJECT(created.window), "vorn-label", g_strdup(config.label.c_str()), g_free);
  watch_window_drags(created.window, created.view);
  show_script_dialogs_natively(created.window, created.view, m_context.package.product_name);
  // Only this window's page hears that it closes.
  flush_page_before_close(created.window, created.view, event_script(k_window_closing_event, nlohmann::json::object()));
  auto [it, inserted] = m_windows.emplace(config.label, created);
  return &it->second;
}

void gtk_shell::window_destroyed_cb(GtkWidget* window, gtk_shell* self) {
  guarded("forget a closed window", [&] {
    auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(window), "vorn-label"));
    // Worked out before the window is forgotten, as the decision to quit depends on it.
    bool main = label && k_main_window == label;
    // Taken out of the map at once, so a later emit does not evaluate a script in a view that has
    // gone.
    self->forget_window(window);
    // Hidden focus panels must not keep the program running with no window to reach it.
    if (main) g_application_quit(G_APPLICATION(self->m_app));
  });
}

void gtk_shell::forget_window(GtkWidget* window) {
  for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
    // Searched by the widget, which is what the signal supplies. The loop must end after the
    // erase, because the iterator is no longer valid.
    if (GTK_WIDGET(it->second.window) == window) {
      // A remembered view must not outlive its window; the next window opened takes the role of
      // the first.
      if (m_first_view == it->second.view) m_first_view = nullptr;
      m_windows.erase(it);
      return;
    }
  }
}

shell_window* gtk_shell::find_window(std::string_view label) {
  auto it = m_windows.find(label);
  return it == m_windows.end() ? nullptr : &it->second;
}

bool gtk_shell::window_exists(std::string_view label) { return find_window(label) != nullptr; }

shell_error gtk_shell::emit(std::string_view event, const nlohmann::json& payload) {
  // Built once and evaluated in every window. No callback is passed, so an error in a page goes
  // unreported and the result is success, even with no windows open.
  std::string script = event_script(event, payload);
  for (auto& [label, window] : m_windows)
    webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  return std::nullopt;
}

shell_error gtk_shell::focus_window(std::string_view label) {
  shell_window* w = find_window(label);
  if (!w) return "window not found";
  gtk_window_present(w->window);
  return std::nullopt;
}

shell_error gtk_shell::minimize_window(std::string_view label) {
  shell_window* w = find_window(label);
  if (!w) return "window not found";
  gtk_window_iconify(w->window);
  return std::nullopt;
}

shell_error gtk_shell::toggle_maximize_window(std::string_view label) {
  shell_window* w = find_window(label);
  if (!w) return "window not found";
  // The state is asked of GTK at this moment, so a change the user made through the window frame
  // counts too.
  if (gtk_window_is_maximized(w->window))
    gtk_window_unmaximize(w->window);
  else
    gtk_window_maximize(w->window);
  return std::nullopt;
}

shell_error gtk_shell::close_window(std::string_view label) {
  shell_window* w = find_window(label);
  if (!w) return "window not found";
  mark_closing(w->window);
  // Asks for the close as the frame's close button does, through delete-event, so handlers of that
  // event run before the window is destroyed.
  gtk_window_close(w->window);
  return std::nullopt;
}

shell_error gtk_shell::set_theme_preference(std::string_view theme) {
  // The comma expression applies the choice and then returns nullopt, meaning success. For
  // "system" the nullopt inside the call has another meaning: the page has no choice of its own
  // and the desktop decides.
  if (theme == "light") return set_page_theme(false), std::nullopt;
  if (theme == "dark") return set_page_theme(true), std::nullopt;
  if (theme == "system") return set_page_theme(std::nullopt), std::nullopt;
  return "Unknown theme: " + std::string(theme);
}

void gtk_shell::close_all_windows() {
  // Collected first, because a window that is destroyed removes itself from m_windows, which would
  // invalidate an iterator walking the map.
  std::vector<GtkWindow*> windows;
  for (auto& [label, window] : m_windows) windows.push_back(window.window);
  for (GtkWindow* window : windows) gtk_window_close(window);
}

void gtk_shell::handle_page_call(const std::string& label, const std::string& name, const nlohmann::json& args,
                                 const responder& respond) {
  if (name.starts_with(k_page_api_prefix)) {
    // For "brael:http.fetch" this leaves "http.fetch", the form used by the grants and by the
    // operation table.
    std::string operation = name.substr(k_page_api_prefix.size());
    // The grant is checked before the table is searched, so an operation that is not granted gets
    // the same refusal whether or not it exists.
    if (!operation_allowed(m_context.perms, label, operation)) {
      respond(fail(not_allowed_by_acl(operation)));
      return;
    }
    run_page_api_operation(label, operation, args, respond);
    return;
  }
  // Names without the prefix are the program's own commands; they go to the dispatcher with the
  // window's label and no grant check here.
  invocation call{name, args, label};
  // A false result means no command has this name, so the answer has to be given here.
  if (!m_commands.dispatch(call, *this, respond)) respond(fail(command_not_found(name)));
}

// The shell's page-API operations: the arguments each takes and its body. An operation that
// is granted but not listed here answers that this shell does not have it.
struct gtk_shell::page_operation {
  std::string_view name;
  // The span does not own its entries; it points at the constant arrays below, which last as long
  // as the program.
  std::span<const arg_spec> args;
  void (gtk_shell::*run)(const std::string& label, const nlohmann::json& args, const decoded_args& decoded,
                         const responder& respond);
};

namespace {
constexpr std::array<arg_spec, 1> k_event_args{{{"event", arg_kind::text, false}}};
constexpr std::array<arg_spec, 1> k_url_args{{{"url", arg_kind::text, false}}};
constexpr std::array<arg_spec, 0> k_no_args{};
}  // namespace

const gtk_shell::page_operation* gtk_shell::find_page_operation(std::string_view name) {
  // The size is part of the type: an extra entry does not compile until the number is raised,
  // while a number too high leaves an entry with an empty name and a null function.
  static const std::array<page_operation, 5> operations{{
      {"event.listen", k_event_args, &gtk_shell::answer_null},
      {"event.unlisten", k_event_args, &gtk_shell::answer_null},
      {"window.start_dragging", k_no_args, &gtk_shell::start_dragging},
      {"opener.open_url", k_url_args, &gtk_shell::open_url},
      {"http.fetch", k_url_args, &gtk_shell::fetch},
  }};
  for (const auto& operation : operations)
    if (operation.name == name) return &operation;
  return nullptr;
}

void gtk_shell::run_page_api_operation(const std::string& label, const std::string& operation,
                                       const nlohmann::json& args, const responder& respond) {
  const page_operation* found = find_page_operation(operation);
  if (!found) return respond(fail("Operation " + operation + " is not available in this shell"));
  // Arguments are decoded against the operation's own list before its body runs, so a body can
  // rely on the ones it declared.
  auto decoded = decode_args(found->name, found->args, args);
  if (!decoded.args) return respond(fail(decoded.error));
  (this->*found->run)(label, args, *decoded.args, respond);
}

// Serves both listening operations. There is nothing to register on this side, because emit sends
// events to every window whether or not its page listens.
void gtk_shell::answer_null(const std::string&, const nlohmann::json&, const decoded_args&, const responder& respond) {
  respond(ok());
}

void gtk_shell::start_dragging(const std::string& label, const nlohmann::json&, const decoded_args&,
                               const responder& respond) {
  shell_window* w = find_window(label);
  if (!w) return respond(fail("window not found"));
  // The page's ok means that the drag was requested; it does not tell how the drag ended.
  request_window_drag(w->window);
  respond(ok());
}

void gtk_shell::open_url(const std::string&, const nlohmann::json&, const decoded_args& decoded,
                         const responder& respond) {
  std::string url = decoded.text("url");
  // The same scope governs links the user clicks in decide_policy_cb, so both ways out of the app
  // reach the same addresses.
  if (!address_in_scope(m_context.perms.opener_scope, url))
    return respond(fail("Not allowed to open " + without_query(url)));
  respond(from_shell(open_with_default_handler(url)));
}

void gtk_shell::fetch(const std::string&, const nlohmann::json& args, const decoded_args&, const responder& respond) {
  // Reads the whole argument object, not the decoded one, which holds only the declared url.
  auto read = read_http_request(args);
  if (auto* error = std::get_if<std::string>(&read)) return respond(fail(*error));
  auto& request = std::get<http_request>(read);
  // Checks the url of the parsed request, the very one that is then fetched. The refusal names it
  // without its query.
  if (!address_in_scope(m_context.perms.http_scope, request.url))
    return respond(fail("url not allowed on the configured scope: " + without_query(request.url)));
  http_fetch(request, respond);
}

}  // namespace vorn::shell
