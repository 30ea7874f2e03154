// One outgoing TCP connection, for a download worker: every wait is
// bounded, and another thread can end the connection at once.
//
// Contracts:
// - Connect resolves the host and connects within its time-out; Send and
//   Receive wait at most theirs.
// - Abort may be called from any thread, at any time, also before Connect
//   or after the end: every wait in progress or to come ends at once with
//   a failure. The object itself is used by one thread besides that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace opal {

class TTcpConnection {
 public:
  virtual ~TTcpConnection() = default;

  // False with the reason in *error (may be null).
  virtual bool Connect(const std::string& host, uint16_t port, int32_t timeoutMs, std::string* error) = 0;
  // Every byte, or false.
  virtual bool Send(std::string_view bytes, int32_t timeoutMs) = 0;
  // Bytes read into `buffer` (at most `size`); 0 at the end of the stream;
  // -1 on a failure, a time-out or an abort.
  virtual int64_t Receive(char* buffer, size_t size, int32_t timeoutMs) = 0;
  virtual void Abort() = 0;
};

// The connection over the system's sockets.
std::unique_ptr<TTcpConnection> CreateTcpConnection();
// A connection that never connects ("no network in this run").
std::unique_ptr<TTcpConnection> CreateNullTcpConnection();

}  // namespace opal
