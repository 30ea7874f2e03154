// The download object's side of HTTP: the address it is given, the request
// it sends and the reader of the response. No sockets here (the connection
// is the platform's), so every piece runs on bytes alone.
//
// Contracts:
// - An address holding CR, LF, a space or any other control byte, a port
//   outside 1..65535, an empty host or a scheme other than http is refused
//   before anything is sent (there is no TLS: https is refused too).
// - The response reader keeps no byte of a body before it has read the
//   whole head and found a status below 400, so an error page never becomes
//   the document; head lines, the head and the body are bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace opal {

struct THttpAddress {
  std::string User;  // empty: no authorisation line
  std::string Password;
  std::string Host;  // a name, an IPv4 address, or an IPv6 address without its brackets
  uint16_t Port = 80;
  std::string Path = "/";
};

// [scheme "://"] [user [":" password] "@"] host [":" port] [path]; the
// scheme defaults to http, the port to 80, the path to "/". Null, with the
// reason in *error (may be null), when the address is refused.
std::optional<THttpAddress> ParseHttpAddress(std::string_view url, std::string* error = nullptr);

std::string Base64(std::string_view bytes);

// The request, CR LF after every line: GET path HTTP/1.0, Accept,
// User-Agent, Host, Authorization: Basic (only with a user), an empty line.
std::string HttpRequestText(const THttpAddress& address);

// Bounds on what a server can make the reader hold.
struct THttpLimits {
  int32_t ConnectMs = 10000;  // resolving and connecting
  int32_t ReadMs = 30000;     // each wait for more bytes
  size_t MaxBody = size_t{16} << 20;
  size_t MaxHeadLine = 8192;
  size_t MaxHeadBytes = size_t{64} << 10;
};

// Reads a response as it arrives: Feed hands it each piece, the body goes
// to the sink. Once Failed or Done it takes no more.
class THttpResponseReader {
 public:
  enum class TState : uint8_t { Head, Body, Done, Failed };
  // Receives each piece of the body, in order.
  using TSink = void (*)(void* context, std::string_view piece);

  THttpResponseReader(const THttpLimits& limits, TSink sink, void* context)
      : Limits_(limits), Sink_(sink), Context_(context) {}

  // Takes the next bytes of the response; the state after them.
  TState Feed(std::string_view bytes);
  // The end of the stream: a response cut inside its head fails, one in
  // its body is done.
  TState End();

  TState State() const { return State_; }
  int32_t Status() const { return Status_; }
  // Why the response failed, empty otherwise.
  const std::string& Error() const { return Error_; }
  size_t BodySize() const { return BodySize_; }

 private:
  TState Fail(std::string why);
  // One whole head line (without its line end); false when it failed.
  bool HeadLine(std::string_view line);
  TState Body(std::string_view bytes);

  THttpLimits Limits_;
  TSink Sink_;
  void* Context_;
  TState State_ = TState::Head;
  std::string Line_;  // the head line read so far
  size_t HeadBytes_ = 0;
  bool StatusRead_ = false;
  int32_t Status_ = 0;
  size_t BodySize_ = 0;
  std::string Error_;
};

// PR_TEXT of a download: the body from EUC-JP to Shift-JIS, cut into lines
// at CR LF, CR or LF, the lines joined with the character 1.
std::string HttpBodyText(std::string_view body);

}  // namespace opal
