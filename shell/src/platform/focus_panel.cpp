/*
 * Turns a plain GTK window with a web view into a small floating panel and keeps its look and
 * behaviour right while it lives. What a panel needs to remember hangs on the window itself as
 * GObject data: its view, the wish for a clear background, the style sheet in force and the hover
 * handler's id. The background is worked out afresh from that wish and the screen's present state,
 * at creation, on request and whenever compositing starts or stops.
 */
#include "platform/focus_panel.h"

#include "platform/window_geometry.h"

namespace vorn::shell {

namespace {

constexpr const char* k_panel_key = "vorn-focus-panel";
constexpr const char* k_wants_clear_key = "vorn-panel-wants-clear";
constexpr const char* k_square_sheet_key = "vorn-panel-square-sheet";
constexpr const char* k_hover_key = "vorn-panel-hover-handler";

constexpr int k_panel_width = 360;
constexpr int k_panel_height = 56;
constexpr int k_panel_min_width = 270;
constexpr int k_panel_min_height = 48;

// The page rounds a panel's corners and leaves them clear. Where nothing composites, a clear
// pixel shows black, so such a panel is drawn square and solid instead.
constexpr const char* k_square_panel_css =
    "html.focus-panel-window, html.focus-panel-window body, html.focus-panel-window .app-container,"
    " html.focus-panel-window .focus-container { border-radius: 0 !important; }"
    " html.focus-panel-window .focus-container { background: var(--app-bg-solid) !important; }";

// The panel's web view lives as long as the panel; both are looked up through the window.
WebKitWebView* view_of(GtkWindow* window) {
  // Null for a window that was not made a panel, which is how is_focus_panel tells the two apart.
  return static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(window), k_panel_key));
}

// The screen's compositing is not enough: the window itself must have the RGBA visual. A panel
// made while nothing composited lacks it, so it stays solid even if compositing starts later.
bool can_see_through(GtkWindow* window) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  return rgba && gtk_widget_get_visual(GTK_WIDGET(window)) == rgba && gdk_screen_is_composited(screen);
}

void update_panel_background(GtkWindow* window) {
  WebKitWebView* view = view_of(window);
  if (!view) return;
  // The wish is stored apart from the ability, so a panel that turned solid when compositing
  // stopped becomes clear again without a new request.
  bool clear = g_object_get_data(G_OBJECT(window), k_wants_clear_key) && can_see_through(window);
  GdkRGBA background = clear ? GdkRGBA{0, 0, 0, 0} : GdkRGBA{1, 1, 1, 1};
  webkit_web_view_set_background_color(view, &background);

  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view);
  auto* square = static_cast<WebKitUserStyleSheet*>(g_object_get_data(G_OBJECT(window), k_square_sheet_key));
  // The stored sheet also records the present state: it is set while the panel is square. When the
  // state has not changed neither branch runs, so the sheet is not added twice.
  if (clear && square) {
    webkit_user_content_manager_remove_style_sheet(ucm, square);
    // Clearing the data releases the window's reference to the sheet, so this comes after the
    // manager has used the pointer.
    g_object_set_data(G_OBJECT(window), k_square_sheet_key, nullptr);
  } else if (!clear && !square) {
    square = webkit_user_style_sheet_new(k_square_panel_css, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(ucm, square);
    // The window owns the reference from here on; it is released when the data is cleared or the
    // window is finalised.
    g_object_set_data_full(G_OBJECT(window), k_square_sheet_key, square,
                           reinterpret_cast<GDestroyNotify>(webkit_user_style_sheet_unref));
  }
}

// A compositing manager may stop (or start again) while panels exist.
void composited_changed_cb(GdkScreen*, gpointer) {
  // The signal belongs to the screen and names no window, so the toplevels are searched for
  // panels. The list holds no references to them; freeing the list itself is enough.
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next)
    if (is_focus_panel(GTK_WINDOW(l->data))) update_panel_background(GTK_WINDOW(l->data));
  g_list_free(windows);
}

void follow_compositing_once(GdkScreen* screen) {
  // One handler serves all panels, so later ones must not connect another.
  static bool following = false;
  if (following) return;
  following = true;
  g_signal_connect(screen, "composited-changed", G_CALLBACK(composited_changed_cb), nullptr);
}

// Used at creation and again before showing, so a setting changed in between, such as keep-above,
// is back in force when the panel appears.
void apply_panel_hints(GtkWindow* window) {
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_stick(window);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
}

struct hover_binding {
  std::function<void(guint32)> activate;
};

// GLib calls this when the handler is disconnected or its window goes, so the binding lives as
// long as the handler that uses it.
void free_hover_binding(gpointer data, GClosure*) { delete static_cast<hover_binding*>(data); }

// The toplevel hears every entry from outside (directly or into its web view); a crossing from
// the web view back to the toplevel itself is no entry.
gboolean panel_enter_cb(GtkWidget*, GdkEventCrossing* event, hover_binding* binding) {
  if (event->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  binding->activate(event->time);
  // FALSE lets the event go on to other handlers.
  return FALSE;
}

}  // namespace

void make_focus_panel(GtkWindow* window, WebKitWebView* view) {
  GtkWidget* widget = GTK_WIDGET(window);
  // Stored first: update_panel_background does nothing for a window without it. No reference to
  // the view is taken.
  g_object_set_data(G_OBJECT(window), k_panel_key, view);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, TRUE);
  // Being mapped brings no focus; show_focus_panel asks for it explicitly.
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_window_set_accept_focus(window, TRUE);
  gtk_window_set_default_size(window, k_panel_width, k_panel_height);
  GdkGeometry hints{};
  hints.min_width = k_panel_min_width;
  hints.min_height = k_panel_min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  apply_panel_hints(window);
  // Without this mask GDK may not deliver the crossings that set_hover_activation listens for.
  gtk_widget_add_events(widget, GDK_ENTER_NOTIFY_MASK);

  GdkScreen* screen = gtk_widget_get_screen(widget);
  follow_compositing_once(screen);
  // A see-through visual only where something composites: elsewhere its clear pixels show black.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen); rgba && gdk_screen_is_composited(screen)) {
    // App-paintable goes with the visual: it keeps GTK from painting the theme's background
    // beneath the clear pixels.
    gtk_widget_set_visual(widget, rgba);
    gtk_widget_set_app_paintable(widget, TRUE);
  }
  // No clear background has been asked for yet, so the panel starts solid and square.
  update_panel_background(window);
}

bool is_focus_panel(GtkWindow* window) { return view_of(window) != nullptr; }

void make_panel_background_transparent(GtkWindow* window, WebKitWebView*) {
  // The pointer's value does not matter, as it is only tested for null.
  g_object_set_data(G_OBJECT(window), k_wants_clear_key, GINT_TO_POINTER(1));
  update_panel_background(window);
}

void show_focus_panel(GtkWindow* window) {
  // The order counts: the hints first, then the window at its kept position, and last the request
  // to raise and focus it.
  apply_panel_hints(window);
  show_at_kept_position(window);
  gtk_window_present(window);
}

void set_hover_activation(GtkWindow* window, std::function<void(guint32)> activate) {
  // Zero means no handler yet, since GLib's handler ids are greater than zero. Disconnecting the
  // old one also frees its binding.
  auto previous = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(window), k_hover_key));
  if (previous) g_signal_handler_disconnect(window, previous);
  gulong id = g_signal_connect_data(window, "enter-notify-event", G_CALLBACK(panel_enter_cb),
                                    new hover_binding{std::move(activate)}, free_hover_binding, GConnectFlags(0));
  g_object_set_data(G_OBJECT(window), k_hover_key, GSIZE_TO_POINTER(id));
}

}  // namespace vorn::shell
