/*
 * Serves the test control socket. start binds a Unix stream socket, and on_incoming wraps each
 * accepted connection in a reference-counted Client whose lines are read one at a time,
 * asynchronously. Each line goes to the handler with a respond callback that writes one
 * newline-terminated answer to the same connection. The pending read and any held respond callback
 * each keep a reference, so the connection and stream are released only when both are gone.
 */
#include "test_hook.h"

#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <memory>

namespace korvel::gtk {
namespace {

// Owns one reference to each GObject, and the deleter in on_incoming releases them. handler points
// at the TestHook's handler_ field.
struct Client {
  GSocketConnection* connection;
  GDataInputStream* input;
  HookHandler* handler;
};

void read_next(std::shared_ptr<Client> client);

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
  // The heap shared_ptr from read_next is copied before it is deleted, so the client stays alive
  // for this call.
  std::shared_ptr<Client> client(*static_cast<std::shared_ptr<Client>*>(data));
  delete static_cast<std::shared_ptr<Client>*>(data);
  gsize length = 0;
  gchar* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result,
                                                          &length, nullptr);
  if (line == nullptr) return;  // closed, or not UTF-8
  std::string request(line, length);
  g_free(line);
  (*client->handler)(request, [client](std::string answer) {
    answer += '\n';
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(client->connection));
    g_output_stream_write_all(out, answer.data(), answer.size(), nullptr, nullptr, nullptr);
  });
  // The next read is queued only after the handler has run, so one client's lines are handled in
  // order.
  read_next(client);
}

void read_next(std::shared_ptr<Client> client) {
  // A C callback carries only a pointer, so a heap copy of the shared_ptr keeps the client alive
  // while the read is pending.
  g_data_input_stream_read_line_async(client->input, G_PRIORITY_DEFAULT, nullptr, on_line,
                                      new std::shared_ptr<Client>(client));
}

}  // namespace

bool TestHook::enabled() {
  const char* flag = std::getenv("KORVEL_TEST_HOOKS");
  return flag != nullptr && std::string(flag) == "1";
}

TestHook::~TestHook() {
  if (service_) {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
    g_unlink(path_.c_str());
  }
}

platform::Status TestHook::start(HookHandler handler) {
  const char* path = std::getenv("KORVEL_TEST_SOCKET");
  if (path == nullptr || *path == '\0') return std::string("KORVEL_TEST_SOCKET is not set");
  path_ = path;
  handler_ = std::move(handler);
  // A socket file left at the path would make the bind fail, so it is removed first.
  g_unlink(path_.c_str());
  service_ = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(path_.c_str());
  GError* error = nullptr;
  const bool ok =
      g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  g_object_unref(address);
  if (!ok) {
    std::string message = error->message;
    g_error_free(error);
    return "test hook socket " + path_ + ": " + message;
  }
  // Restricts the socket to the owning user.
  g_chmod(path_.c_str(), 0600);
  g_signal_connect(service_, "incoming", G_CALLBACK(on_incoming), this);
  g_socket_service_start(service_);
  return std::nullopt;
}

gboolean TestHook::on_incoming(GSocketService*, GSocketConnection* connection, GObject*,
                               gpointer self) {
  auto* hook = static_cast<TestHook*>(self);
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  // The connection is referenced because the service drops its own reference once this handler
  // returns.
  auto client = std::shared_ptr<Client>(new Client{G_SOCKET_CONNECTION(g_object_ref(connection)),
                                                   g_data_input_stream_new(in), &hook->handler_},
                                        [](Client* c) {
                                          g_object_unref(c->input);
                                          g_object_unref(c->connection);
                                          delete c;
                                        });
  read_next(client);
  // TRUE tells the service that the connection has been handled.
  return TRUE;
}

}  // namespace korvel::gtk
