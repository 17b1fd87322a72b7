#include "platform/appearance.h"

#include <gtk/gtk.h>

#include <cstring>

#include "lib/log.h"
#include "platform/shell_rules.h"

namespace vorn::shell {

namespace {

constexpr const char* k_portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* k_portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* k_settings_interface = "org.freedesktop.portal.Settings";
constexpr const char* k_namespace = "org.freedesktop.appearance";
constexpr const char* k_key = "color-scheme";

std::optional<bool> g_desktop_dark;  // empty: the desktop said nothing
std::optional<bool> g_page_dark;     // empty: the page follows the desktop

// GTK's default, read before anything changes it, for a desktop that says nothing.
bool gtk_default_dark() {
  static const bool value = [] {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark == TRUE;
  }();
  return value;
}

void apply_preference() {
  bool dark = g_page_dark.value_or(g_desktop_dark.value_or(gtk_default_dark()));
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

void apply_color_scheme(GVariant* value) {
  // Read wraps the value in one or two variants depending on the portal's version.
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
    if (auto dark = prefer_dark_for_color_scheme(g_variant_get_uint32(inner))) {
      gtk_default_dark();
      g_desktop_dark = *dark;
      apply_preference();
    }
  }
  g_variant_unref(inner);
}

void setting_changed_cb(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                        gpointer) {
  // Any peer on the bus may send this signal: its shape is checked before it is read.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* ns = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (std::strcmp(ns, k_namespace) == 0 && std::strcmp(key, k_key) == 0) apply_color_scheme(value);
  g_variant_unref(value);
}

void read_done_cb(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    log::debug("[Appearance] No desktop colour scheme: %s", error->message);
    g_error_free(error);
    return;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  apply_color_scheme(value);
  g_variant_unref(value);
  g_variant_unref(reply);
}

}  // namespace

void set_page_theme(std::optional<bool> dark) {
  gtk_default_dark();
  g_page_dark = dark;
  apply_preference();
}

void follow_desktop_color_scheme() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    log::debug("[Appearance] No session bus: %s", error->message);
    g_error_free(error);
    return;
  }
  g_dbus_connection_signal_subscribe(bus, k_portal_name, k_settings_interface, "SettingChanged", k_portal_path,
                                     nullptr, G_DBUS_SIGNAL_FLAGS_NONE, setting_changed_cb, nullptr, nullptr);
  // No auto-start: a desktop without a portal keeps GTK's default without waiting for one.
  g_dbus_connection_call(bus, k_portal_name, k_portal_path, k_settings_interface, "Read",
                         g_variant_new("(ss)", k_namespace, k_key), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, read_done_cb, nullptr);
  // The connection stays referenced for the life of the program so the subscription lasts.
}

}  // namespace vorn::shell
