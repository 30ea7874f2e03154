/*
 * Implements TTcpConnection on non-blocking POSIX sockets, plus a variant that fails every call.
 * Connect resolves the host with getaddrinfo_a and tries its addresses in turn. Send and Receive
 * retry on EINTR and, when the socket would block, wait in Wait until a deadline fixed when they
 * start. Wait polls the socket together with an eventfd that Abort writes after setting Aborted_,
 * so a wait on the owning thread ends as soon as another thread aborts.
 */
#include "platform/tcp_connection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace opal {

namespace {

using TClock = std::chrono::steady_clock;

// Clamped to 0..INT32_MAX to fit poll's int time-out; a deadline already passed gives 0, so poll
// returns at once, and a deadline 1.5 s away gives 1500.
int32_t MsLeft(TClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
  return left <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX));
}

class TPosixTcpConnection final : public TTcpConnection {
 public:
  TPosixTcpConnection() : Wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~TPosixTcpConnection() override {
    if (Fd_ >= 0) close(Fd_);
    if (Wake_ >= 0) close(Wake_);
  }

  bool Connect(const std::string& host, uint16_t port, int32_t timeoutMs, std::string* error) override {
    // One deadline covers the lookup and every address tried, so the whole call is bounded by
    // timeoutMs.
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    addrinfo* found = nullptr;
    if (!Resolve(host, port, deadline, &found, error)) return false;
    bool connected = false;
    // Addresses are tried in the resolver's order until one connects; each failure overwrites
    // *error, so a total failure reports the last address's reason.
    for (addrinfo* ai = found; ai != nullptr && !connected; ai = ai->ai_next) {
      connected = ConnectTo(*ai, deadline, error);
    }
    freeaddrinfo(found);
    return connected;
  }

  bool Send(std::string_view bytes, int32_t timeoutMs) override {
    if (Fd_ < 0) return false;
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE.
      const ssize_t n = send(Fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // Each wait gets only what is left of the deadline set at entry, so several waits together
        // stay within timeoutMs.
        if (!Wait(POLLOUT, MsLeft(deadline))) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  int64_t Receive(char* buffer, size_t size, int32_t timeoutMs) override {
    if (Fd_ < 0) return -1;
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      // Checked before every recv, so after Abort even data already buffered is not returned.
      if (Aborted_) return -1;
      const ssize_t n = recv(Fd_, buffer, size, 0);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      if (!Wait(POLLIN, MsLeft(deadline))) return -1;
    }
  }

  void Abort() override {
    // The flag is set before the wake-up is written, so a Wait that wakes finds it set; the
    // eventfd is never read, so every later Wait also ends at once.
    Aborted_ = true;
    if (Wake_ >= 0) {
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = write(Wake_, &one, sizeof one);
    }
  }

 private:
  // The host's addresses, waiting at most until the deadline; a resolution
  // that is still running when it passes is cancelled.
  bool Resolve(const std::string& host, uint16_t port, TClock::time_point deadline, addrinfo** found,
               std::string* error) {
    const std::string service = std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    gaicb request{};
    request.ar_name = host.c_str();
    request.ar_service = service.c_str();
    request.ar_request = &hints;
    gaicb* list[] = {&request};
    // GAI_NOWAIT makes getaddrinfo_a return at once while the lookup runs in the background;
    // gai_error then reads EAI_INPROGRESS until it is done.
    if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) return Failed(error, "the host name cannot be looked up");
    int status = gai_error(&request);
    while (status == EAI_INPROGRESS && !Aborted_ && MsLeft(deadline) > 0) {
      // Short slices: an abort is noticed without a wake-up of its own.
      const int32_t slice = std::min<int32_t>(MsLeft(deadline), 50);
      const timespec t{slice / 1000, static_cast<long>(slice % 1000) * 1000000L};
      gai_suspend(list, 1, &t);
      status = gai_error(&request);
    }
    if (status == EAI_INPROGRESS) {
      // The request must end before it goes out of scope.
      if (gai_cancel(&request) != EAI_CANCELED) {
        while (gai_error(&request) == EAI_INPROGRESS) gai_suspend(list, 1, nullptr);
      }
      // A lookup that finished during cancellation may still have produced a list; it is freed
      // here, since no caller receives it.
      if (request.ar_result != nullptr && gai_error(&request) == 0) freeaddrinfo(request.ar_result);
      return Failed(error, Aborted_ ? "the download was stopped" : "looking up the host took too long");
    }
    if (status != 0 || request.ar_result == nullptr) return Failed(error, "the host is unknown");
    *found = request.ar_result;
    return true;
  }

  bool ConnectTo(const addrinfo& ai, TClock::time_point deadline, std::string* error) {
    // Non-blocking, so connect answers EINPROGRESS instead of blocking past the deadline.
    const int fd = socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
    if (fd < 0) return Failed(error, "no socket can be made");
    Fd_ = fd;
    if (connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) return true;
    if (errno == EINPROGRESS && Wait(POLLOUT, MsLeft(deadline))) {
      int code = 0;
      socklen_t len = sizeof code;
      // SO_ERROR holds the outcome of the pending connect; copying it into errno lets strerror
      // below name it.
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &len) == 0 && code == 0) return true;
      errno = code;
    }
    const bool late = MsLeft(deadline) == 0;
    const std::string why = Aborted_ ? "the download was stopped"
                            : late   ? "connecting took too long"
                                     : std::string("the connection failed: ") + std::strerror(errno);
    close(fd);
    // Reset so the next address starts afresh and, if none connects, Send and Receive fail at
    // once.
    Fd_ = -1;
    return Failed(error, why.c_str());
  }

  // Waits until the socket is ready for `events`; false on a time-out, an
  // abort or an error.
  bool Wait(short events, int32_t timeoutMs) {
    pollfd p[2] = {{Fd_, events, 0}, {Wake_, POLLIN, 0}};
    for (;;) {
      if (Aborted_) return false;
      const int n = poll(p, Wake_ >= 0 ? 2 : 1, timeoutMs);
      if (n < 0 && errno == EINTR) continue;
      // n == 0 is a time-out; a readable wake-up means Abort was called.
      if (n <= 0 || (p[1].revents & POLLIN) != 0 || Aborted_) return false;
      // POLLHUP and POLLERR count as ready, so the send, recv or getsockopt that follows reports
      // the error itself.
      return (p[0].revents & (events | POLLHUP | POLLERR)) != 0;
    }
  }

  static bool Failed(std::string* error, const char* why) {
    if (error != nullptr) *error = why;
    return false;
  }

  int Fd_ = -1;
  const int Wake_;
  std::atomic<bool> Aborted_{false};
};

class TNullTcpConnection final : public TTcpConnection {
 public:
  bool Connect(const std::string&, uint16_t, int32_t, std::string* error) override {
    if (error != nullptr) *error = "there is no network in this run";
    return false;
  }
  bool Send(std::string_view, int32_t) override { return false; }
  int64_t Receive(char*, size_t, int32_t) override { return -1; }
  void Abort() override {}
};

}  // namespace

std::unique_ptr<TTcpConnection> CreateTcpConnection() { return std::make_unique<TPosixTcpConnection>(); }
std::unique_ptr<TTcpConnection> CreateNullTcpConnection() { return std::make_unique<TNullTcpConnection>(); }

}  // namespace opal
