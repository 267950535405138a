// One instance per user session on Linux. The first instance holds an exclusive flock on a file named after
// the application identifier in the user's runtime folder and listens on a Unix-domain socket beside it; a
// later start finds the lock taken, sends its working directory and arguments over the socket (the payload of
// startup/second_start_payload.h), waits up to 10 s in all for the running instance to take them, and ends
// with status 0. The kernel drops the lock with its holder, so a crashed instance leaves nothing to obey: the
// next start takes the lock and replaces the stale socket.
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "startup/identity.h"
#include "startup/second_start_payload.h"
#include "startup/shell_entry.h"

namespace vesk::shell {
namespace {

constexpr std::chrono::seconds delivery_limit{10};
constexpr std::size_t max_payload_bytes = 1 << 20;
constexpr char acknowledgement = '1';

struct guard {
    std::vector<std::string> args;
    reactivation_handler on_second_start;
    application* app = nullptr;
    int lock_fd = -1;
    std::string socket_path;
    GSocketService* service = nullptr;
};

std::filesystem::path guard_folder() {
    // XDG_RUNTIME_DIR, or GLib's per-user fallback when the session has none.
    return std::filesystem::path(g_get_user_runtime_dir());
}

std::string current_directory() {
    std::error_code problem;
    std::filesystem::path cwd = std::filesystem::current_path(problem);
    return problem ? std::string() : cwd.string();
}

// Gives the socket's next wait what is left of the delivery limit; false when nothing is left. One limit for
// connecting, sending and the acknowledgement together, however the running instance spreads its slowness.
bool limit_next_wait(int fd, std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    timeval timeout{static_cast<time_t>(left.count() / 1000000),
                    static_cast<suseconds_t>(left.count() % 1000000)};
    return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) == 0 &&
           ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0;
}

// The later start's side. True when the running instance took the payload (or at least the connection):
// this process is then done.
bool forward_to_running_instance(const std::string& socket_path, const std::vector<std::string>& args) {
    const auto deadline = std::chrono::steady_clock::now() + delivery_limit;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (!limit_next_wait(fd, deadline) ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;  // the instance holding the lock has no endpoint (yet): run on our own
    }
    const std::string payload = encode_second_start_payload(current_directory(), args);
    std::size_t sent = 0;
    while (sent < payload.size() && limit_next_wait(fd, deadline)) {
        const ssize_t n = ::send(fd, payload.data() + sent, payload.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char answer = 0;
    // Delivered or not within the limit, this start ends.
    if (limit_next_wait(fd, deadline)) (void)::recv(fd, &answer, 1, 0);
    ::close(fd);
    return true;
}

struct incoming {
    guard* owner;
    GSocketConnection* connection;
    std::string payload;
    char chunk[4096];
};

void finish_incoming(incoming* request) {
    const second_start start = decode_second_start_payload(request->payload);
    if (request->owner->on_second_start && request->owner->app != nullptr) {
        request->owner->on_second_start(*request->owner->app, start.args, start.cwd);
    }
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(request->connection));
    g_output_stream_write(out, &acknowledgement, 1, nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(request->connection), nullptr, nullptr);
    g_object_unref(request->connection);
    delete request;
}

void read_more(incoming* request);

void on_read(GObject* stream, GAsyncResult* outcome, gpointer data) {
    auto* request = static_cast<incoming*>(data);
    const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(stream), outcome, nullptr);
    if (n > 0) request->payload.append(request->chunk, static_cast<std::size_t>(n));
    const bool complete = n <= 0 || request->payload.find('\0') != std::string::npos ||
                          request->payload.size() >= max_payload_bytes;
    if (complete) {
        finish_incoming(request);
    } else {
        read_more(request);
    }
}

void read_more(incoming* request) {
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(request->connection));
    g_input_stream_read_async(in, request->chunk, sizeof request->chunk, G_PRIORITY_DEFAULT, nullptr, on_read,
                              request);
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
    auto* request =
        new incoming{static_cast<guard*>(data), G_SOCKET_CONNECTION(g_object_ref(connection)), {}, {}};
    read_more(request);
    return TRUE;
}

bool listen_for_later_starts(guard& state) {
    ::unlink(state.socket_path.c_str());  // left by an instance that crashed
    GSocketAddress* address = g_unix_socket_address_new(state.socket_path.c_str());
    state.service = g_socket_service_new();
    const mode_t old_mask = ::umask(077);
    const gboolean listening =
        g_socket_listener_add_address(G_SOCKET_LISTENER(state.service), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr);
    ::umask(old_mask);
    g_object_unref(address);
    if (!listening) {
        g_object_unref(state.service);
        state.service = nullptr;
        return false;
    }
    g_signal_connect(state.service, "incoming", G_CALLBACK(on_incoming), &state);
    g_socket_service_start(state.service);
    return true;
}

status initialize_guard(guard& state, application& app) {
    state.app = &app;
    const std::filesystem::path folder = guard_folder();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string base = (folder / std::string(identity::application_identifier)).string();
    state.socket_path = base + "-sic.sock";

    state.lock_fd = ::open((base + "-sim.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (state.lock_fd < 0) return {};  // no lock to be had: run as an ordinary instance
    const int locked = ::flock(state.lock_fd, LOCK_EX | LOCK_NB);
    const int lock_error = errno;
    if (locked == 0) {
        if (!listen_for_later_starts(state)) state.socket_path.clear();
        return {};
    }
    ::close(state.lock_fd);
    state.lock_fd = -1;
    const std::string socket_path = state.socket_path;
    state.socket_path.clear();
    if (lock_error == EWOULDBLOCK && forward_to_running_instance(socket_path, state.args)) std::exit(0);
    // The running instance has no endpoint to talk to: this start runs as a full instance of its own and
    // offers no endpoint either.
    return {};
}

void release_guard(guard& state) {
    if (state.service != nullptr) {
        g_socket_service_stop(state.service);
        g_socket_listener_close(G_SOCKET_LISTENER(state.service));
        g_object_unref(state.service);
        state.service = nullptr;
        ::unlink(state.socket_path.c_str());
    }
    if (state.lock_fd >= 0) ::close(state.lock_fd);
    state.lock_fd = -1;
}

}  // namespace

plugin single_instance_plugin(std::span<const std::string> args, reactivation_handler on_second_start) {
    auto state = std::make_shared<guard>();
    state->args.assign(args.begin(), args.end());
    state->on_second_start = std::move(on_second_start);
    plugin guard_plugin;
    guard_plugin.name = "single-instance";
    guard_plugin.initialize = [state](application& app) { return initialize_guard(*state, app); };
    guard_plugin.exit = [state](application&) { release_guard(*state); };
    return guard_plugin;
}

}  // namespace vesk::shell
