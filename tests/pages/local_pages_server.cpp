// Serves the embedded page set over HTTP/1.1 on 127.0.0.1 for the browser tests, through the same serve()
// the program uses. "local_pages_server PORT" (0 picks a free port); prints "listening on 127.0.0.1:<port>"
// once it accepts connections, and runs until SIGTERM or SIGINT. One thread, one poll loop.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pages/local_pages.h"

namespace {

using steady = std::chrono::steady_clock;

constexpr std::size_t max_request_head = 16 * 1024;
constexpr std::size_t max_connections = 64;
// A connection that has not finished by then is dropped, so a stalled client cannot hold a slot.
constexpr auto connection_lifetime = std::chrono::seconds(10);

// Self-pipe: the signal handler writes a byte to stop_pipe[1] and the poll loop watches
// stop_pipe[0], so a signal wakes poll even when no socket is ready.
int stop_pipe[2] = {-1, -1};

// Calls only write, which a signal handler may call; errno is restored so the interrupted code
// never sees the handler's error.
void on_stop_signal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(stop_pipe[1], &byte, 1);
    errno = saved;
}

// One client: in gathers bytes until a full head arrives, out holds the queued answer and sent
// counts how much of it has gone. The loop polls for writing exactly while answered is set and
// sent < out.size().
struct connection {
    int fd;
    std::string in;
    std::string out;
    std::size_t sent = 0;
    bool answered = false;  // the answer is queued; what arrives after it is read and dropped
    // Set once at accept to now plus connection_lifetime and never extended, even for a client
    // that keeps sending.
    steady::time_point deadline;
};

// Each connection carries one request, hence Connection: close. For HEAD the body is left out but
// Content-Length still gives its size: a 5-byte body yields Content-Length: 5 and no body bytes.
std::string response(int status, std::string_view reason, std::string_view type, const std::string& body,
                     bool head_only) {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    text += "Content-Type: " + std::string(type) + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    if (!head_only) text += body;
    return text;
}

std::string error_response(int status, std::string_view reason) {
    return response(status, reason, "text/plain; charset=utf-8", std::string(reason) + "\n", false);
}

// The answer to one complete request head.
std::string answer(std::string_view head) {
    // Only the request line is read and other fields are ignored. A head made of just the request
    // line has no CRLF, so find returns npos and the whole head is taken.
    const std::string_view line = head.substr(0, head.find("\r\n"));
    const std::size_t first_space = line.find(' ');
    const std::size_t second_space = line.find(' ', first_space + 1);
    // A target containing a space fails here with 400, because the text after the second space
    // then no longer starts with HTTP/1.
    if (first_space == std::string_view::npos || second_space == std::string_view::npos ||
        !line.substr(second_space + 1).starts_with("HTTP/1.")) {
        return error_response(400, "Bad Request");
    }
    const std::string_view method = line.substr(0, first_space);
    std::string_view target = line.substr(first_space + 1, second_space - first_space - 1);
    if (method != "GET" && method != "HEAD") return error_response(405, "Method Not Allowed");
    // The absolute form, as a proxy would send it, names the same path.
    for (std::string_view scheme : {"http://", "https://"}) {
        if (target.starts_with(scheme)) {
            target.remove_prefix(scheme.size());
            const std::size_t slash = target.find('/');
            target = slash == std::string_view::npos ? "/" : target.substr(slash);
        }
    }
    if (!target.starts_with('/')) return error_response(400, "Bad Request");
    // Any query is accepted and left to the page's script.
    target = target.substr(0, target.find('?'));
    const vesk::pages::served_page page = vesk::pages::serve(target);
    return response(page.status, page.status == 200 ? "OK" : "Internal Server Error", page.content_type,
                    page.body, method == "HEAD");
}

// Dropping the buffered request and setting answered makes read_from discard later bytes and the
// poll loop wait for writability instead.
void queue_answer(connection& c, std::string text) {
    c.out = std::move(text);
    c.sent = 0;
    c.answered = true;
    c.in.clear();
}

// Reads what is there; false when the connection is to be closed.
bool read_from(connection& c) {
    char buffer[4096];
    // Reads until recv would block; when several requests arrive together, only the first complete
    // head is answered and the rest is discarded.
    for (;;) {
        const ssize_t got = recv(c.fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            if (c.answered) continue;
            c.in.append(buffer, static_cast<std::size_t>(got));
            const std::size_t end = c.in.find("\r\n\r\n");
            // The limit applies to the head up to its terminator when one was found, otherwise to
            // all buffered bytes: a 16384-byte head passes, while 16385 bytes with no blank line
            // yet fail.
            if (end != std::string::npos ? end > max_request_head : c.in.size() > max_request_head) {
                queue_answer(c, error_response(431, "Request Header Fields Too Large"));
            } else if (end != std::string::npos) {
                queue_answer(c, answer(std::string_view(c.in).substr(0, end)));
            }
            continue;
        }
        if (got == 0) return c.answered && c.sent < c.out.size();  // the peer is done: finish our answer
        // EAGAIN and EINTR keep the connection for the next round; any other error closes it.
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
}

// Writes what it can; false when the connection is to be closed.
bool write_to(connection& c) {
    while (c.sent < c.out.size()) {
        const ssize_t put = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (put < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        c.sent += static_cast<std::size_t>(put);
    }
    // All sent: half-close and let the peer close its side, so no unread request byte turns into a reset.
    shutdown(c.fd, SHUT_WR);
    // The connection is kept after the half-close and polled for reading until the peer closes, at
    // which point read_from returns false with nothing left to send, or until its deadline passes.
    return true;
}

bool set_nonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int open_listener(unsigned short port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    // Lets a rerun bind a port whose old connections still linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0 ||
        !set_nonblocking(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

// This is how a listener bound with port 0 learns the port the kernel picked; the result is 0 if
// getsockname fails.
unsigned short bound_port(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const long port = argc == 2 ? std::strtol(argv[1], &end, 10) : -1;
    // end is read only when argc is 2, since || stops at the first true test. An empty argument,
    // trailing text such as "80x", or a value like "-1" or "65536" prints the usage and exits with
    // 2.
    if (argc != 2 || *argv[1] == '\0' || *end != '\0' || port < 0 || port > 65535) {
        std::fputs("usage: local_pages_server PORT   (0 picks a free port)\n", stderr);
        return 2;
    }

    // Non-blocking, so the handler's write never blocks on a full pipe; the read end is never
    // drained, since one byte ends the loop.
    if (pipe(stop_pipe) != 0 || !set_nonblocking(stop_pipe[0]) || !set_nonblocking(stop_pipe[1])) {
        std::perror("local_pages_server: pipe");
        return 1;
    }
    // Without SA_RESTART a signal makes poll fail with EINTR; every revents is then 0, and the
    // next round's poll sees the pipe byte and stops.
    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const int listener = open_listener(static_cast<unsigned short>(port));
    if (listener < 0) {
        std::fprintf(stderr, "local_pages_server: cannot listen on 127.0.0.1:%ld: %s\n", port,
                     std::strerror(errno));
        return 1;
    }
    // Printed only after listen succeeds, and flushed at once because stdout is fully buffered
    // when piped.
    std::printf("listening on 127.0.0.1:%u\n", bound_port(listener));
    std::fflush(stdout);

    std::vector<connection> connections;
    std::vector<pollfd> polled;
    // Rebuilt every round: slot 0 is the stop pipe, slot 1 the listener, and slot i + 2 belongs to
    // connections[i], which the processing below relies on.
    for (;;) {
        polled.clear();
        polled.push_back({stop_pipe[0], POLLIN, 0});
        polled.push_back({listener, POLLIN, 0});
        auto next_deadline = steady::time_point::max();
        for (const connection& c : connections) {
            const bool writing = c.answered && c.sent < c.out.size();
            polled.push_back({c.fd, static_cast<short>(writing ? POLLOUT : POLLIN), 0});
            next_deadline = std::min(next_deadline, c.deadline);
        }
        // With no connections poll waits indefinitely; otherwise it waits until the earliest
        // deadline, rounded up so it never wakes just short of it: 2.3 ms left gives 3, and a past
        // deadline gives 0.
        int timeout = -1;
        if (!connections.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_deadline - steady::now());
            timeout = static_cast<int>(std::max<long long>(0, left.count()));
        }
        if (poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) {
            std::perror("local_pages_server: poll");
            break;
        }
        if (polled[0].revents != 0) break;  // asked to stop

        // Taken after poll, so a deadline that passed during the wait closes its connection in
        // this round.
        const auto now = steady::now();
        std::vector<connection> kept;
        for (std::size_t i = 0; i < connections.size(); ++i) {
            connection& c = connections[i];
            const short events = polled[i + 2].revents;
            bool keep = now < c.deadline;
            if (keep && (events & (POLLIN | POLLHUP | POLLERR))) keep = read_from(c);
            // Tried at once after a read that queued an answer, so a short answer can leave in the
            // same round without waiting for POLLOUT.
            if (keep && c.answered && c.sent < c.out.size()) keep = write_to(c);
            if (keep) {
                kept.push_back(std::move(c));
            } else {
                close(c.fd);
            }
        }
        connections = std::move(kept);

        if (polled[1].revents & POLLIN) {
            for (;;) {
                const int fd = accept(listener, nullptr, nullptr);
                if (fd < 0) break;
                // Over the cap, a connection is accepted and closed at once rather than left
                // waiting in the backlog.
                if (connections.size() >= max_connections || !set_nonblocking(fd)) {
                    close(fd);
                    continue;
                }
                connections.push_back({fd, {}, {}, 0, false, steady::now() + connection_lifetime});
            }
        }
    }

    for (const connection& c : connections)
        close(c.fd);
    close(listener);
    return 0;
}
