// A Secret Service that takes its name on the session bus and never answers
// a call: the keyring of a desktop whose daemon hangs. Every method call to it
// is dropped unanswered, so a caller waits for its D-Bus timeout. Each call's
// member name is appended to the file given as the first argument, so a test
// can tell that the program under test did ask.
// Usage: korvex-silent-secret-service CALL-LOG
#include <gio/gio.h>

#include <cstdio>

namespace {

const char* callLog = nullptr;

GDBusMessage* dropCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
  // The bus itself asks nothing of us; anything else is a caller of the service.
  if (FILE* log = std::fopen(callLog, "a")) {
    std::fprintf(log, "%s.%s\n", g_dbus_message_get_interface(message) ? g_dbus_message_get_interface(message) : "",
                 g_dbus_message_get_member(message) ? g_dbus_message_get_member(message) : "");
    std::fclose(log);
  }
  g_object_unref(message);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CALL-LOG\n", argv[0]);
    return 2;
  }
  callLog = argv[1];
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "no session bus: %s\n", error ? error->message : "?");
    return 1;
  }
  g_dbus_connection_add_filter(bus, dropCalls, nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.secrets", 4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) {
    std::fprintf(stderr, "could not take the name: %s\n", error ? error->message : "?");
    return 1;
  }
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  if (answer != 1) {
    std::fprintf(stderr, "the name is taken\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
