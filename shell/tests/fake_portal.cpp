// A stand-in for the desktop portal's settings interface on a private session bus.
// It starts with the colour scheme given as its argument, prints "ready" once it owns the
// portal's name, and then reads one number a line from standard input: each becomes the new
// colour scheme, announced with SettingChanged.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* k_introspection = R"xml(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

// Set from the command line, then by stdin_cb, and read by method_call_cb. The callbacks run on
// the one main loop, so no lock is needed.
guint32 g_scheme = 0;
GDBusConnection* g_bus = nullptr;

void method_call_cb(GDBusConnection*, const char*, const char*, const char*, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  const char* ns = nullptr;
  const char* key = nullptr;
  // The & in the format borrows the strings from parameters, so they must not be freed or kept
  // after this call.
  g_variant_get(parameters, "(&s&s)", &ns, &key);
  if (std::strcmp(ns, "org.freedesktop.appearance") != 0 || std::strcmp(key, "color-scheme") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  GVariant* value = g_variant_new_uint32(g_scheme);
  // Read answers a variant inside a variant, as the portal's first versions did.
  if (std::strcmp(method, "Read") == 0) value = g_variant_new_variant(value);
  // With scheme 1, ReadOne answers one variant holding 1, and Read answers a variant holding that
  // variant. The new values are floating references that the enclosing value and this call take
  // over, so nothing is released here.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

// The interface declares a single property, so the name asked for is not looked at.
GVariant* get_property_cb(GDBusConnection*, const char*, const char*, const char*, const char*, GError**, gpointer) {
  return g_variant_new_uint32(2);
}

gboolean stdin_cb(GIOChannel* channel, GIOCondition, gpointer loop) {
  gchar* line = nullptr;
  // End of input or a read error stops the main loop, so a test ends this process by closing its
  // standard input.
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }
  // Stored before the signal goes out, so a client that reads again on SettingChanged gets the new
  // value. A line that does not begin with a number counts as 0.
  g_scheme = static_cast<guint32>(std::strtoul(line, nullptr, 10));
  g_free(line);
  g_dbus_connection_emit_signal(g_bus, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                "SettingChanged",
                                g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                              g_variant_new_uint32(g_scheme)),
                                nullptr);
  // Flushed before the confirmation is printed, so whoever reads "changed" knows the signal has
  // already left this process.
  g_dbus_connection_flush_sync(g_bus, nullptr, nullptr);
  std::printf("changed %u\n", g_scheme);
  std::fflush(stdout);
  return G_SOURCE_CONTINUE;
}

void name_acquired_cb(GDBusConnection*, const char*, gpointer) {
  std::printf("ready\n");
  // Standard output is block-buffered on a pipe, so without the flush a waiting test would not see
  // the line.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_scheme = static_cast<guint32>(std::strtoul(argv[1], nullptr, 10));
  GError* error = nullptr;
  g_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!g_bus) {
    std::fprintf(stderr, "fake_portal: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(k_introspection, nullptr);
  static const GDBusInterfaceVTable vtable{method_call_cb, get_property_cb, nullptr, {}};
  // The object is registered before the name is requested, so a client that sees the name appear
  // also finds the interface behind it.
  g_dbus_connection_register_object(g_bus, "/org/freedesktop/portal/desktop", info->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name_on_connection(g_bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                               name_acquired_cb, nullptr, nullptr, nullptr);
  GIOChannel* in = g_io_channel_unix_new(0);
  // G_IO_HUP is watched too, because a closed pipe with no data left may report only that
  // condition.
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), stdin_cb, loop);
  g_main_loop_run(loop);
  return 0;
}
