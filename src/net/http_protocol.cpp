/*
 * Splits a download address into parts, builds the GET request for it and reads the reply as it
 * arrives. ParseHttpAddress checks the bytes first, then the scheme, the user part, the host and
 * the port, and Refuse records why it stopped. THttpResponseReader collects head lines in Line_
 * across Feed calls, judges only the first one, and switches to Body at the empty line. From then
 * on it passes bytes to the sink until MaxBody; Fail freezes the state. HttpBodyText turns a
 * finished body into joined text.
 */
#include "net/http_protocol.h"

#include <algorithm>

#include "common/cp932.h"
#include "net/euc_jp.h"

namespace opal {

namespace {

// Returns null so that callers can write return Refuse(...); error may be null.
std::optional<THttpAddress> Refuse(std::string* error, const char* why) {
  if (error != nullptr) *error = why;
  return std::nullopt;
}

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// Decimal 1..65535, digits only.
std::optional<uint16_t> ParsePort(std::string_view s) {
  // More than five digits are refused here, so v stays below 100000 and cannot overflow.
  if (s.empty() || s.size() > 5) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  // "0" and "00000" fail here.
  if (v < 1 || v > 65535) return std::nullopt;
  return static_cast<uint16_t>(v);
}

}  // namespace

std::optional<THttpAddress> ParseHttpAddress(std::string_view url, std::string* error) {
  // This runs before any split, so CR or LF can never reach the request line or the Host line.
  for (char c : url) {
    const auto b = static_cast<uint8_t>(c);
    if (b <= 0x20 || b == 0x7F) return Refuse(error, "the address holds a space or a control character");
  }
  THttpAddress a;
  std::string_view rest = url;
  if (const size_t sep = rest.find("://"); sep != std::string_view::npos && sep > 0 &&
                                           std::all_of(rest.begin(), rest.begin() + static_cast<ptrdiff_t>(sep), IsSchemeChar)) {
    if (!cp932::SameText(rest.substr(0, sep), "http")) return Refuse(error, "only http addresses can be read");
    rest.remove_prefix(sep + 3);
  }
  const size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) a.Path = std::string(rest.substr(slash));
  // The last '@' ends the user part, so "u:p@x@host" gives user "u" and password "p@x".
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view user = authority.substr(0, at);
    const size_t colon = user.find(':');
    a.User = std::string(user.substr(0, colon));
    if (colon != std::string_view::npos) a.Password = std::string(user.substr(colon + 1));
    authority.remove_prefix(at + 1);
    if (a.User.empty()) return Refuse(error, "the address has an empty user name");
  }
  std::string_view host = authority, port;
  bool hasPort = false;
  // The brackets keep an IPv6 literal's colons from being taken for the port separator.
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return Refuse(error, "the address has an unclosed [");
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return Refuse(error, "the address has text after its ]");
      port = after.substr(1);
      hasPort = true;
    }
  } else if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    hasPort = true;
  }
  if (host.empty()) return Refuse(error, "the address has no host");
  a.Host = std::string(host);
  if (hasPort) {
    const std::optional<uint16_t> p = ParsePort(port);
    if (!p) return Refuse(error, "the address has a port outside 1..65535");
    a.Port = *p;
  }
  return a;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0u);
    // n input bytes give n + 1 digits and the rest are '='. For example "M" (0x4D) gives v =
    // 0x4D0000, digits 19 and 16, so the result is "TQ==".
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

std::string HttpRequestText(const THttpAddress& a) {
  std::string r = "GET " + a.Path + " HTTP/1.0\r\n";
  r += "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
  r += "User-Agent: Mozilla/3.0 (compatible)\r\n";
  r += "Host: " + a.Host + "\r\n";
  if (!a.User.empty()) r += "Authorization: Basic " + Base64(a.User + ":" + a.Password) + "\r\n";
  r += "\r\n";
  return r;
}

THttpResponseReader::TState THttpResponseReader::Fail(std::string why) {
  State_ = TState::Failed;
  Error_ = std::move(why);
  Line_.clear();
  return State_;
}

bool THttpResponseReader::HeadLine(std::string_view line) {
  // Only the first nonempty line is read as the status line.
  if (StatusRead_) return true;  // other head lines are not used
  StatusRead_ = true;
  if (!line.starts_with("HTTP/1.0") && !line.starts_with("HTTP/1.1")) {
    Fail("the reply is no HTTP/1.0 or HTTP/1.1 response");
    return false;
  }
  // 8 is the length of "HTTP/1.x".
  std::string_view rest = line.substr(8);
  if (rest.empty() || rest.front() != ' ') {
    Fail("the status line has no status");
    return false;
  }
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  int32_t status = 0;
  size_t digits = 0;
  // At most three digits are read, so "2000" gives 200.
  while (digits < rest.size() && digits < 3 && rest[digits] >= '0' && rest[digits] <= '9') {
    status = status * 10 + (rest[digits] - '0');
    ++digits;
  }
  if (digits != 3) {
    Fail("the status line has no status");
    return false;
  }
  Status_ = status;
  // This fails before the head's empty line, so no byte of an error page reaches the sink.
  if (status >= 400) {
    Fail("the server answered with status " + std::to_string(status));
    return false;
  }
  return true;
}

THttpResponseReader::TState THttpResponseReader::Body(std::string_view bytes) {
  // BodySize_ never passes MaxBody, so the subtraction cannot wrap.
  const size_t room = Limits_.MaxBody - BodySize_;
  const std::string_view kept = bytes.substr(0, room);
  if (!kept.empty()) {
    Sink_(Context_, kept);
    BodySize_ += kept.size();
  }
  // The bytes that fit are still delivered before the failure. With MaxBody 10, 8 bytes stored and
  // 5 arriving, 2 reach the sink.
  if (bytes.size() > room) return Fail("the document is larger than " + std::to_string(Limits_.MaxBody) + " bytes");
  return State_;
}

THttpResponseReader::TState THttpResponseReader::Feed(std::string_view bytes) {
  // In Done or Failed the loop below does not run, and the state comes back unchanged.
  if (State_ == TState::Body) return Body(bytes);
  while (State_ == TState::Head && !bytes.empty()) {
    const size_t lf = bytes.find('\n');
    const size_t take = lf == std::string_view::npos ? bytes.size() : lf;
    // The check comes before the append, so Line_ stays within MaxHeadLine across any number of
    // Feed calls.
    if (Line_.size() + take > Limits_.MaxHeadLine) return Fail("a line of the reply's head is too long");
    // The '\n' is counted too, so the head limit includes the line ends.
    HeadBytes_ += take + (lf == std::string_view::npos ? 0 : 1);
    if (HeadBytes_ > Limits_.MaxHeadBytes) return Fail("the reply's head is too long");
    Line_.append(bytes.substr(0, take));
    if (lf == std::string_view::npos) return State_;
    bytes.remove_prefix(lf + 1);
    std::string line = std::move(Line_);
    Line_.clear();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The rest of this piece after the empty line is the start of the body.
    if (line.empty() && StatusRead_) {
      State_ = TState::Body;
      return Body(bytes);
    }
    // An empty line before any status line is a failure.
    if (line.empty()) return Fail("the reply has no status line");
    if (!HeadLine(line)) return State_;
  }
  return State_;
}

THttpResponseReader::TState THttpResponseReader::End() {
  // A Failed reader stays failed; only Body becomes Done.
  if (State_ == TState::Head) return Fail("the connection closed inside the reply's head");
  if (State_ == TState::Body) State_ = TState::Done;
  return State_;
}

std::string HttpBodyText(std::string_view body) {
  // One pass over the converted text: every line end (CR LF, CR or LF)
  // becomes the character 1, except one that ends the text, which starts no
  // further line.
  std::string text = EucJpToShiftJis(body);
  size_t out = 0;
  bool endsInBreak = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    endsInBreak = c == '\r' || c == '\n';
    // Skipping the LF makes CR LF a single break.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    text[out++] = endsInBreak ? '\x01' : c;
  }
  // Drops the 1 written for a final break. For example "a\r\nb\n" becomes "a", 1, "b". Empty text
  // stays empty.
  text.resize(endsInBreak ? out - 1 : out);
  return text;
}

}  // namespace opal
