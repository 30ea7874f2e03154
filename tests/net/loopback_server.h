// A tiny HTTP server on 127.0.0.1 for the download tests: it answers every
// connection with one fixed reply (or, held, with nothing until released)
// and keeps each request it read. No network beyond the loopback.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace opal::testing {

class TLoopbackServer {
 public:
  // `reply` is written after the request's empty line; with `hold` the
  // server waits for Release (or its end) first, and with `silent` it
  // never answers at all.
  explicit TLoopbackServer(std::string reply, bool hold = false, bool silent = false)
      : Reply_(std::move(reply)), Held_(hold), Silent_(silent) {
    Listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(Listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(Listener_, 8);
    socklen_t len = sizeof addr;
    getsockname(Listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    Port_ = ntohs(addr.sin_port);
    Thread_ = std::thread([this] { Serve(); });
  }
  ~TLoopbackServer() {
    Stop_ = true;
    Release();
    Thread_.join();
    close(Listener_);
  }
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;

  uint16_t Port() const { return Port_; }
  std::string Url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(Port_) + path;
  }
  void Release() {
    const std::lock_guard<std::mutex> hold(Lock_);
    Held_ = false;
    Changed_.notify_all();
  }
  // The requests read so far, one per connection.
  std::vector<std::string> Requests() const {
    const std::lock_guard<std::mutex> hold(Lock_);
    return Requests_;
  }
  int Connections() const { return Connections_; }

  // A port on the loopback where nothing listens (a connection is refused).
  static uint16_t ClosedPort() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    close(s);
    return ntohs(addr.sin_port);
  }

 private:
  // Ready within `ms`, or the server is stopping.
  bool Readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    for (int waited = 0; waited < ms && !Stop_; waited += 20) {
      if (poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  void Serve() {
    while (!Stop_) {
      if (!Readable(Listener_, 1 << 30)) continue;
      const int c = accept4(Listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++Connections_;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos && Readable(c, 5000)) {
        const ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      {
        std::unique_lock<std::mutex> hold(Lock_);
        Requests_.push_back(request);
        Changed_.wait(hold, [this] { return !Held_ || Stop_; });
      }
      if (Silent_) {
        // Until the client goes or the server ends.
        while (Readable(c, 1 << 30) && recv(c, buf, sizeof buf, 0) > 0) {
        }
      } else {
        send(c, Reply_.data(), Reply_.size(), MSG_NOSIGNAL);
      }
      close(c);
    }
  }

  std::string Reply_;
  bool Held_;
  const bool Silent_;
  int Listener_ = -1;
  uint16_t Port_ = 0;
  std::atomic<bool> Stop_{false};
  std::atomic<int> Connections_{0};
  mutable std::mutex Lock_;
  std::condition_variable Changed_;
  std::vector<std::string> Requests_;
  std::thread Thread_;
};

}  // namespace opal::testing
