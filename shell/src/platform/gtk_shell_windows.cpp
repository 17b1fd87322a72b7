// The shell's window geometry and state operations, and its focus windows: floating panels and
// full-screen windows. Positions and sizes are GTK's logical pixels.
#include <memory>

#include "commands/focus_rules.h"
#include "commands/focus_windows.h"
#include "lib/log.h"
#include "platform/focus_panel.h"
#include "platform/gtk_shell.h"
#include "platform/window_geometry.h"

namespace vorn::shell {

namespace {

constexpr const char* k_closing_key = "vorn-closing";
// How long a page may take to leave focus after a close before the shell does it for it.
constexpr guint k_page_leave_grace_ms = 2000;

// Rounds halves away from zero, because the cast alone cuts towards zero. Positions can be
// negative, and -2.4 becomes -2.9 and then -2, where adding 0.5 would have given -1.
int rounded(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }

// Runs f at once, before returning, so callers may capture by reference. An unknown label is an
// error here, while the getters below answer it with nullopt; for a shell_error, nullopt means
// success.
template <typename F>
shell_error with_window(gtk_shell& shell, std::string_view label, F&& f) {
  shell_window* w = shell.find_window(label);
  if (!w) return "window not found";
  f(*w);
  return std::nullopt;
}

// A close of one particular window: the label may meanwhile name a new window, and the window
// may have been hidden and shown again.
struct close_request {
  gtk_shell* shell;
  std::string label;
  GtkWindow* window = nullptr;  // weak: cleared when the window goes
  unsigned hides = 0;

  close_request(gtk_shell* s, std::string l, GtkWindow* w) : shell(s), label(std::move(l)), window(w) {
    // The count at the time of the close, which still_showing compares with the later one.
    hides = times_hidden(w);
    // GObject keeps the address of the window member itself and writes null there when the window
    // is finalized. The request must therefore stay where it was built, which is why it lives on
    // the heap and cannot be copied.
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
  }
  ~close_request() {
    // Without this, a window that outlives the request would later write null into freed memory.
    if (window) g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
  }
  close_request(const close_request&) = delete;
  close_request& operator=(const close_request&) = delete;
  // Visibility alone is not enough: a window hidden and shown again since the close is visible,
  // but its count has moved, say from 2 to 3, and the old close must not end the new session.
  bool still_showing() const {
    return window && gtk_widget_get_visible(GTK_WIDGET(window)) && times_hidden(window) == hides;
  }
};

void leave_focus_natively(gtk_shell& shell, const std::string& label) {
  log::info("[Focus] Leaving focus for the closed window %s", label.c_str());
  (void)commands::leave_focus_from_window(shell, label, focus::focus_window_tasks().get(label));
}

// Runs at most once. Returning G_SOURCE_REMOVE drops the timer, whose destroy function then
// deletes the request, so this callback must not free it.
gboolean page_leave_overdue_cb(gpointer data) {
  auto* request = static_cast<close_request*>(data);
  if (request->still_showing()) leave_focus_natively(*request->shell, request->label);
  return G_SOURCE_REMOVE;
}

// Owns the request until it is either freed on the early return or released to the timer. A script
// error, a result that is not a boolean and a plain false all count as the page not leaving, and
// focus is then left at once. Only true starts the wait of 2000 ms.
void page_leave_answered_cb(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<close_request> request(static_cast<close_request*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  bool page_leaves = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  if (error) {
    log::debug("[Focus] Failed to ask the page to leave focus: %s", error->message);
    g_error_free(error);
  }
  if (!page_leaves) {
    // The pointer is null if the window went while the script ran, and then there is nothing left
    // to do.
    if (request->window) leave_focus_natively(*request->shell, request->label);
    return;
  }
  // The page stores its time and notes and asks to leave; should that not arrive, leave anyway.
  g_timeout_add_full(G_PRIORITY_DEFAULT, k_page_leave_grace_ms, page_leave_overdue_cb, request.release(),
                     [](gpointer p) { delete static_cast<close_request*>(p); });
}

}  // namespace

// Labels come out sorted, as the map keeps them.
std::vector<std::string> gtk_shell::window_labels() {
  std::vector<std::string> labels;
  for (const auto& [label, window] : m_windows) labels.push_back(label);
  return labels;
}

std::optional<shell_api::point> gtk_shell::outer_position(std::string_view label) {
  shell_window* w = find_window(label);
  if (!w) return std::nullopt;
  int x = 0, y = 0;
  window_position(w->window, &x, &y);
  return point{double(x), double(y)};
}

std::optional<shell_api::size> gtk_shell::outer_size(std::string_view label) {
  shell_window* w = find_window(label);
  if (!w) return std::nullopt;
  int width = 0, height = 0;
  gtk_window_get_size(w->window, &width, &height);
  return size{double(width), double(height)};
}

// Both sizes are the one figure gtk_window_get_size reports, which can be handed back to set_size
// unchanged.
std::optional<shell_api::size> gtk_shell::inner_size(std::string_view label) { return outer_size(label); }

// No value means either an unknown label or a window for which no monitor was found.
std::optional<shell_api::rect> gtk_shell::current_monitor(std::string_view label) {
  shell_window* w = find_window(label);
  if (!w) return std::nullopt;
  auto area = monitor_of(w->window);
  if (!area) return std::nullopt;
  return rect{area->x, area->y, area->width, area->height};
}

shell_error gtk_shell::set_size(std::string_view label, size s) {
  // Checked before rounding and before the lookup, as GTK accepts only positive sizes. A width of
  // 0.6 is refused although it would round to 1.
  if (s.width < 1 || s.height < 1) return "invalid window size";
  return with_window(*this, label, [&](shell_window& w) {
    // The callback for leaving full screen captures these by value, so it does not depend on this
    // call's locals still existing when it runs.
    int width = rounded(s.width), height = rounded(s.height);
    // A page sizing its window down from full screen means to leave it.
    if (is_fullscreen(w.window))
      leave_fullscreen_then(w.window, [width, height](GtkWindow* window) { gtk_window_resize(window, width, height); });
    else
      gtk_window_resize(w.window, width, height);
  });
}

shell_error gtk_shell::set_min_size(std::string_view label, size s) {
  return with_window(*this, label, [&](shell_window& w) {
    GdkGeometry hints{};
    hints.min_width = rounded(s.width);
    hints.min_height = rounded(s.height);
    // The flag makes GTK read only the two minimum fields; the zeros left in the rest of the
    // struct are not taken as limits.
    gtk_window_set_geometry_hints(w.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  });
}

shell_error gtk_shell::set_position(std::string_view label, point p) {
  return with_window(*this, label, [&](shell_window& w) {
    int x = rounded(p.x), y = rounded(p.y);
    // As in set_size, a full-screen window leaves that state first and the move is handed over as
    // the step to follow.
    if (is_fullscreen(w.window))
      leave_fullscreen_then(w.window, [x, y](GtkWindow* window) { move_window(window, x, y); });
    else
      move_window(w.window, x, y);
  });
}

shell_error gtk_shell::show_window(std::string_view label) {
  return with_window(*this, label, [](shell_window& w) { show_at_kept_position(w.window); });
}

shell_error gtk_shell::hide_window(std::string_view label) {
  return with_window(*this, label, [](shell_window& w) { hide_keeping_position(w.window); });
}

shell_error gtk_shell::set_always_on_top(std::string_view label, bool on) {
  return with_window(*this, label, [&](shell_window& w) { gtk_window_set_keep_above(w.window, on); });
}

shell_error gtk_shell::set_visible_on_all_workspaces(std::string_view label, bool on) {
  return with_window(*this, label, [&](shell_window& w) {
    if (on)
      gtk_window_stick(w.window);
    else
      gtk_window_unstick(w.window);
  });
}

shell_error gtk_shell::set_resizable(std::string_view label, bool on) {
  return with_window(*this, label, [&](shell_window& w) { gtk_window_set_resizable(w.window, on); });
}

shell_error gtk_shell::set_fullscreen(std::string_view label, bool on) {
  return with_window(*this, label, [&](shell_window& w) {
    if (on)
      enter_fullscreen(w.window);
    else
      leave_fullscreen(w.window);
  });
}

shell_error gtk_shell::set_transparent_background(std::string_view label) {
  return with_window(*this, label, [](shell_window& w) {
    // An ordinary window is left as it is, and the call still succeeds.
    if (is_focus_panel(w.window)) make_panel_background_transparent(w.window, w.view);
  });
}

shell_error gtk_shell::create_focus_panel(std::string_view label, std::string_view page) {
  window_config config;
  config.label = label;
  config.url = page;
  config.width = 360;
  config.height = 56;
  config.decorations = false;
  config.always_on_top = true;
  config.focus = false;
  // Stays hidden until show_panel, so the panel setup and the close handler below are in place
  // before anyone sees the window.
  config.visible = false;
  shell_window* w = open_window(config);
  if (!w) return "a window labelled " + std::string(label) + " already exists";
  make_focus_panel(w->window, w->view);
  watch_focus_window_close(w->window);
  return std::nullopt;
}

// False for a missing label as well as for a window that is not a panel.
bool gtk_shell::has_panel(std::string_view label) {
  shell_window* w = find_window(label);
  return w && is_focus_panel(w->window);
}

shell_error gtk_shell::show_panel(std::string_view label) {
  return with_window(*this, label, [](shell_window& w) { show_focus_panel(w.window); });
}

shell_error gtk_shell::hide_panel(std::string_view label) { return hide_window(label); }

shell_error gtk_shell::install_hover_activation(std::string_view label) {
  shell_window* w = find_window(label);
  // Unlike the operations built on with_window, a missing window or one that is not a panel counts
  // as success.
  if (!w || !is_focus_panel(w->window)) return std::nullopt;
  // The handler finds its panel by label each time, so it never acts on a window that is gone.
  set_hover_activation(w->window, [this, label = std::string(label)](guint32 time) {
    shell_window* panel = find_window(label);
    // The visibility test matters because presenting a hidden GTK window would show it. The
    // event's time goes along so that the window manager can tell the request comes from fresh
    // user input.
    if (panel && gtk_widget_get_visible(GTK_WIDGET(panel->window))) gtk_window_present_with_time(panel->window, time);
  });
  return std::nullopt;
}

shell_error gtk_shell::create_fullscreen_window(std::string_view label, std::string_view page) {
  window_config config;
  config.label = label;
  config.url = page;
  config.decorations = false;
  config.always_on_top = true;
  config.zoom_hotkeys = true;
  config.visible = false;
  shell_window* w = open_window(config);
  if (!w) return "a window labelled " + std::string(label) + " already exists";
  watch_focus_window_close(w->window);
  // Requested while the window is still hidden, so that it need not first appear at its ordinary
  // size.
  enter_fullscreen(w->window);
  gtk_widget_show_all(GTK_WIDGET(w->window));
  return std::nullopt;
}

// The handler keeps a bare pointer to the shell, so the shell must outlive the window or its
// signal connection.
void gtk_shell::watch_focus_window_close(GtkWindow* window) {
  g_signal_connect(window, "delete-event", G_CALLBACK(focus_window_delete_cb), this);
}

void gtk_shell::mark_closing(GtkWindow* window) {
  g_object_set_data(G_OBJECT(window), k_closing_key, GINT_TO_POINTER(1));
}

gboolean gtk_shell::focus_window_delete_cb(GtkWidget* window, GdkEvent*, gtk_shell* self) {
  // The program's own closes go through.
  if (g_object_get_data(G_OBJECT(window), k_closing_key)) return FALSE;
  // Without a label there is no page to ask, so FALSE lets GTK go on with the close.
  const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(window), "vorn-label"));
  if (!label) return FALSE;
  self->leave_focus_on_close(label);
  // TRUE stops GTK's default handling, which would destroy the window before its page could run
  // the exit script.
  return TRUE;
}

// Asks the page first and falls back to the shell. A page without exitFocusMode yields false and
// focus is left natively straight away. With it, the comma expression yields true whatever the
// function returns, and the shell steps in only if the window is still showing after the grace
// period; a throw becomes an error and counts as a refusal.
void gtk_shell::leave_focus_on_close(const std::string& label) {
  shell_window* w = find_window(label);
  if (!w) return;
  // The page leaves focus as its own exit control does: it stores the time spent and its notes
  // first. A page that cannot (still loading, or broken) is left natively.
  const char* script = "typeof exitFocusMode === 'function' ? (exitFocusMode(), true) : false";
  // The length of -1 means the script ends at its NUL. The new request belongs to
  // page_leave_answered_cb, which must take it over even when the script fails.
  webkit_web_view_evaluate_javascript(w->view, script, -1, nullptr, nullptr, nullptr, page_leave_answered_cb,
                                      new close_request(this, label, w->window));
}

}  // namespace vorn::shell
