/*
 * Builds the app's GTK windows, each around one web view. create_window sets up the window, gets
 * its view from create_web_view, may lay round window buttons over it, then loads the page and
 * shows the result. Button handlers receive the window as signal data, while the zoom key handler
 * receives the view. VORN_DO_PLATFORM settles both the user agent and whether the native buttons
 * appear, so the page and the window agree on the platform.
 */
#include "platform/window.h"

#include <string>

#include "lib/embedded_files.h"
#include "platform/shell_rules.h"
#include "platform/web_context.h"

namespace vorn::shell {

namespace {

// The overlay title bar: three small round buttons drawn over the page's top-left corner,
// where the page leaves room for them.
constexpr const char* k_overlay_css = R"css(
.vorn-window-buttons { margin: 13px 0 0 13px; }
.vorn-window-button {
  min-width: 12px; min-height: 12px; padding: 0; margin: 0 4px 0 0;
  border-radius: 50%; border: 1px solid rgba(0, 0, 0, 0.12); box-shadow: none;
  background-image: none;
}
.vorn-window-button.close { background-color: #ff5f57; }
.vorn-window-button.minimize { background-color: #febc2e; }
.vorn-window-button.zoom { background-color: #28c840; }
.vorn-window-button:hover { opacity: 0.85; }
.vorn-window-button:active { opacity: 0.7; }
window.vorn-overlay-title-bar:backdrop .vorn-window-button { background-color: #d0d0d0; }
)css";

// The provider is attached to the screen, so one installation styles the buttons of every window.
// The screen keeps its own reference, which is why the local one can be dropped.
void install_overlay_css_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, k_overlay_css, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

// Acts like a close request from the window manager, so a delete-event handler can still refuse
// it.
void close_clicked_cb(GtkButton*, GtkWindow* window) { gtk_window_close(window); }
void minimize_clicked_cb(GtkButton*, GtkWindow* window) { gtk_window_iconify(window); }
void zoom_clicked_cb(GtkButton*, GtkWindow* window) {
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

GtkWidget* window_button(const char* css_class, const char* tooltip, GCallback clicked, GtkWindow* window) {
  GtkWidget* button = gtk_button_new();
  // Keyboard focus stays in the page when a button is clicked.
  gtk_widget_set_can_focus(button, FALSE);
  gtk_widget_set_tooltip_text(button, tooltip);
  GtkStyleContext* style = gtk_widget_get_style_context(button);
  gtk_style_context_add_class(style, "vorn-window-button");
  gtk_style_context_add_class(style, css_class);
  g_signal_connect(button, "clicked", clicked, window);
  return button;
}

GtkWidget* overlay_window_buttons(GtkWindow* window, const window_config& config) {
  install_overlay_css_once();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(box), "vorn-window-buttons");
  gtk_widget_set_halign(box, GTK_ALIGN_START);
  gtk_widget_set_valign(box, GTK_ALIGN_START);
  GtkWidget* close = window_button("close", "Close", G_CALLBACK(close_clicked_cb), window);
  GtkWidget* minimize = window_button("minimize", "Minimize", G_CALLBACK(minimize_clicked_cb), window);
  GtkWidget* zoom = window_button("zoom", "Zoom", G_CALLBACK(zoom_clicked_cb), window);
  gtk_widget_set_sensitive(close, config.closable);
  gtk_widget_set_sensitive(minimize, config.minimizable);
  // Maximizing changes the size, so a window with maximizable true but resizable false gets a
  // greyed button.
  gtk_widget_set_sensitive(zoom, config.maximizable && config.resizable);
  gtk_box_pack_start(GTK_BOX(box), close, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), minimize, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), zoom, FALSE, FALSE, 0);
  return box;
}

// WebKitGTK has no zoom keys of its own.
gboolean zoom_key_cb(GtkWidget*, GdkEventKey* event, WebKitWebView* view) {
  // The mask drops Caps Lock and Num Lock, so the keypad keys work with Num Lock on. Ctrl, with or
  // without Shift, passes; Ctrl+Alt goes on to the page.
  if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK &&
      (event->state & gtk_accelerator_get_default_mod_mask()) != (GDK_CONTROL_MASK | GDK_SHIFT_MASK))
    return FALSE;
  zoom_step step;
  switch (event->keyval) {
    // On many layouts plus is Shift and equal, so accepting equal lets Ctrl zoom in without Shift.
    // Underscore is the shifted minus in the same way.
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      step = zoom_step::in;
      break;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      step = zoom_step::out;
      break;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      step = zoom_step::reset;
      break;
    default:
      return FALSE;
  }
  // The handler sits on the window and runs before the focused view gets the key; returning TRUE
  // keeps the page from seeing it.
  webkit_web_view_set_zoom_level(view, next_zoom_level(webkit_web_view_get_zoom_level(view), step));
  return TRUE;
}

bool has_render_node() { return g_file_test("/dev/dri/renderD128", G_FILE_TEST_EXISTS); }

// The new view has a floating reference, which the container it is added to takes over.
// config.incognito is read only when there is no related view.
WebKitWebView* create_web_view(const window_config& config, WebKitUserContentManager* ucm, WebKitWebView* related) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, config.javascript);
  // Being set is enough, even to an empty value.
  webkit_settings_set_enable_developer_extras(settings, g_getenv("VORN_DO_DEVTOOLS") != nullptr);
  // Without a GPU the software path is lighter and no slower.
  webkit_settings_set_hardware_acceleration_policy(
      settings, has_render_node() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (use_macos_user_agent(g_getenv("VORN_DO_PLATFORM")))
    webkit_settings_set_user_agent(settings, std::string(k_macos_user_agent).c_str());

  // A related view takes its web context from the view it is related to.
  auto* view = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", settings,
                                                      "user-content-manager", ucm, nullptr))
                       : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(), "settings",
                                                      settings, "user-content-manager", ucm, "is-ephemeral",
                                                      config.incognito, nullptr));
  // The view holds its own reference to the settings.
  g_object_unref(settings);
  // GdkRGBA wants 0 to 1, so a channel of 51 becomes 0.2; the fourth value is the alpha.
  GdkRGBA background{config.background[0] / 255.0, config.background[1] / 255.0, config.background[2] / 255.0,
                     config.background[3] / 255.0};
  webkit_web_view_set_background_color(view, &background);
  return view;
}

}  // namespace

// Without a usable icon file the default icon is simply left as it was.
void set_default_window_icon() {
  const embedded_file* file = find_embedded_file("/icons/32x32.png");
  auto data = file ? decompress(*file) : std::nullopt;
  if (!data) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(data->data()), data->size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    // The loader owns the pixbuf, so it is handed to GTK before the loader is released.
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

shell_window create_window(GtkApplication* app, const window_config& config, WebKitUserContentManager* ucm,
                           WebKitWebView* related) {
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(config.width), static_cast<int>(config.height));
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_focus_on_map(window, config.focus);

  WebKitWebView* view = create_web_view(config, ucm, related);
  GtkWidget* content = GTK_WIDGET(view);
  // The view's minimum width also limits how narrow the window can be dragged; -1 sets no minimum
  // height.
  gtk_widget_set_size_request(content, static_cast<int>(config.min_width), -1);

  if (config.overlay_title_bar) {
    // No system title bar: an empty, hidden title-bar widget keeps client-side decorations (and
    // with them the resize borders) while the page fills the whole window.
    GtkWidget* no_title_bar = gtk_event_box_new();
    // Otherwise the gtk_widget_show_all at the end would reveal the empty bar.
    gtk_widget_set_no_show_all(no_title_bar, TRUE);
    gtk_window_set_titlebar(window, no_title_bar);
    // The style sheet's backdrop rule needs this class to grey the buttons of an inactive window.
    gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(window)), "vorn-overlay-title-bar");
    // Off macOS the page draws its own window controls, so the native ones stay away.
    if (use_macos_user_agent(g_getenv("VORN_DO_PLATFORM"))) {
      GtkWidget* overlay = gtk_overlay_new();
      // The view is the overlay's main child and gives it its size; the buttons float above
      // without taking room from the page.
      gtk_container_add(GTK_CONTAINER(overlay), content);
      gtk_overlay_add_overlay(GTK_OVERLAY(overlay), overlay_window_buttons(window, config));
      content = overlay;
    }
  } else {
    gtk_window_set_decorated(window, config.decorations);
  }
  gtk_container_add(GTK_CONTAINER(window), content);

  if (config.zoom_hotkeys) g_signal_connect(window, "key-press-event", G_CALLBACK(zoom_key_cb), view);

  // Loading does not wait for the window to be shown, so a window created with visible false still
  // loads its page.
  webkit_web_view_load_uri(view, page_address(config.url).c_str());
  // Requested before showing, so the window opens in this state instead of changing to it
  // afterwards.
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
  if (config.visible) gtk_widget_show_all(GTK_WIDGET(window));
  gtk_widget_grab_focus(GTK_WIDGET(view));
  // Both pointers are borrowed: GTK holds the window until it is destroyed, and the window's
  // widget tree holds the view.
  return {window, view};
}

}  // namespace vorn::shell
