#include "platform/gtk_shell.h"

#include <memory>
#include <vector>

#include "lib/deep_link.h"
#include "lib/log.h"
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

// What a window's message handler knows: the shell and the window's own label, fixed when the
// window was made, so a page can never speak for another window.
struct bridge_binding {
  gtk_shell* shell;
  std::string label;
  WebKitWebView* view = nullptr;
};

void free_binding(gpointer data, GClosure*) { delete static_cast<bridge_binding*>(data); }

// Lower-cased, as the URI parser normalises it.
std::string scheme_of(const char* uri) {
  const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
  return scheme ? scheme : "";
}

bool is_own_page(WebKitWebView* view) { return view && scheme_of(webkit_web_view_get_uri(view)) == k_scheme; }

gboolean page_message_cb(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                         bridge_binding* binding) {
  webkit_script_message_reply_ref(reply);
  auto answer = [reply, context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))](command_result result) {
    if (result.error) {
      webkit_script_message_reply_return_error_message(reply, result.error->c_str());
    } else {
      std::string json = result.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      JSCValue* answer_value = jsc_value_new_from_json(context, json.c_str());
      webkit_script_message_reply_return_value(reply, answer_value);
      g_object_unref(answer_value);
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  };
  // Page messages are untrusted input: only the app's own pages may call, and only with
  // {cmd: text, args: object}.
  if (!is_own_page(binding->view)) {
    answer(fail("Calls are accepted only from the app's own pages"));
    return TRUE;
  }
  char* text = jsc_value_to_json(value, 0);
  nlohmann::json message = text ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
  g_free(text);
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    answer(fail("Invalid call: it needs a command name"));
    return TRUE;
  }
  nlohmann::json args = message.value("args", nlohmann::json::object());
  binding->shell->handle_page_call(binding->label, message["cmd"].get<std::string>(), args, answer);
  return TRUE;
}

// Windows stay on the app's own pages: web addresses open in the browser, anything else is
// refused. blob: and data: addresses of the page's own making are downloads and pass.
gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          const app_context* context) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string scheme = scheme_of(uri);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (scheme == k_scheme || scheme == "blob" || scheme == "data" || (uri && std::string_view(uri) == "about:blank")))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  if (uri && webkit_navigation_action_is_user_gesture(action) &&
      address_in_scope(context->perms.opener_scope, uri))
    (void)open_with_default_handler(uri);
  else
    log::debug("[Navigation] Refused %s", uri ? without_query(uri).c_str() : "");
  return TRUE;
}

// JSON with only ASCII is also a valid JavaScript expression.
std::string event_script(std::string_view event, const nlohmann::json& payload) {
  return "window.__BRAEL_DELIVER__ && window.__BRAEL_DELIVER__(" + nlohmann::json(std::string(event)).dump(-1, ' ', true) +
         ", " + payload.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
}

WebKitUserContentManager* content_manager_for(const std::string& label) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  std::string script = "const WINDOW_LABEL = " + nlohmann::json(label).dump() + ";\n" + k_page_api_js;
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, k_handler_name, nullptr);
  return ucm;
}

}  // namespace

gtk_shell::gtk_shell(GtkApplication* app, const app_context& context, const dispatcher& commands)
    : m_app(app), m_context(context), m_commands(commands) {
  tell_about_downloads([this](std::string_view event, const nlohmann::json& payload) { emit(event, payload); });
}

gtk_shell::~gtk_shell() { tell_about_downloads(nullptr); }

shell_error gtk_shell::open_downloads_folder() {
  std::string folder = download_directory();
  g_mkdir_with_parents(folder.c_str(), 0755);
  char* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  if (!uri) return "Failed to open the Downloads folder";
  shell_error result = open_with_default_handler(uri);
  g_free(uri);
  return result;
}

shell_window* gtk_shell::open_window(const window_config& config) {
  if (m_windows.contains(config.label)) return nullptr;
  WebKitUserContentManager* ucm = content_manager_for(config.label);
  auto* binding = new bridge_binding{this, config.label};
  g_signal_connect_data(ucm, (std::string("script-message-with-reply-received::") + k_handler_name).c_str(),
                        G_CALLBACK(page_message_cb), binding, free_binding, GConnectFlags(0));
  shell_window created = create_window(m_app, config, ucm, m_first_view);
  g_object_unref(ucm);
  binding->view = created.view;
  if (!m_first_view) m_first_view = created.view;
  g_signal_connect(created.view, "decide-policy", G_CALLBACK(decide_policy_cb), const_cast<app_context*>(&m_context));
  g_signal_connect(created.window, "destroy", G_CALLBACK(window_destroyed_cb), this);
  g_object_set_data_full(G_OBJECT(created.window), "vorn-label", g_strdup(config.label.c_str()), g_free);
  watch_window_drags(created.window, created.view);
  show_script_dialogs_natively(created.window, created.view, m_context.package.product_name);
  // Only this window's page hears that it closes.
  flush_page_before_close(created.window, created.view, event_script(k_window_closing_event, nlohmann::json::object()));
  auto [it, inserted] = m_windows.emplace(config.label, created);
  return &it->second;
}

void gtk_shell::window_destroyed_cb(GtkWidget* window, gtk_shell* self) { self->forget_window(window); }

void gtk_shell::forget_window(GtkWidget* window) {
  for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
    if (GTK_WIDGET(it->second.window) == window) {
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
  if (gtk_window_is_maximized(w->window))
    gtk_window_unmaximize(w->window);
  else
    gtk_window_maximize(w->window);
  return std::nullopt;
}

shell_error gtk_shell::close_window(std::string_view label) {
  shell_window* w = find_window(label);
  if (!w) return "window not found";
  gtk_window_close(w->window);
  return std::nullopt;
}

shell_error gtk_shell::set_theme_preference(std::string_view theme) {
  if (theme == "light") return set_page_theme(false), std::nullopt;
  if (theme == "dark") return set_page_theme(true), std::nullopt;
  if (theme == "system") return set_page_theme(std::nullopt), std::nullopt;
  return "Unknown theme: " + std::string(theme);
}

void gtk_shell::close_all_windows() {
  std::vector<GtkWindow*> windows;
  for (auto& [label, window] : m_windows) windows.push_back(window.window);
  for (GtkWindow* window : windows) gtk_window_close(window);
}

void gtk_shell::handle_page_call(const std::string& label, const std::string& name, const nlohmann::json& args,
                                 const responder& respond) {
  if (name.starts_with(k_page_api_prefix)) {
    std::string operation = name.substr(k_page_api_prefix.size());
    if (!operation_allowed(m_context.perms, label, operation)) {
      respond(fail(not_allowed_by_acl(operation)));
      return;
    }
    run_page_api_operation(label, operation, args, respond);
    return;
  }
  invocation call{name, args, label};
  if (!m_commands.dispatch(call, *this, respond)) respond(fail(command_not_found(name)));
}

void gtk_shell::run_page_api_operation(const std::string& label, const std::string& operation,
                                       const nlohmann::json& args, const responder& respond) {
  if (operation == "event.listen" || operation == "event.unlisten") {
    respond(ok());
  } else if (operation == "window.start_dragging") {
    shell_window* w = find_window(label);
    if (!w) return respond(fail("window not found"));
    request_window_drag(w->window);
    respond(ok());
  } else if (operation == "opener.open_url") {
    auto url = args.value("url", std::string());
    if (!address_in_scope(m_context.perms.opener_scope, url))
      return respond(fail("Not allowed to open " + without_query(url)));
    respond(from_shell(open_with_default_handler(url)));
  } else if (operation == "http.fetch") {
    auto url = args.value("url", std::string());
    if (!address_in_scope(m_context.perms.http_scope, url))
      return respond(fail("url not allowed on the configured scope: " + without_query(url)));
    http_fetch(args, respond);
  } else {
    respond(fail("Operation " + operation + " is not available in this shell"));
  }
}

}  // namespace vorn::shell
