// A server's reply as the download worker reads it: fed whole and in
// pieces of a size the first byte chooses, both reads must agree, keep no
// body of a failed status and stay within the bounds; the kept body then
// goes through the text conversion. The same bytes as an address: a
// refused one sends nothing, an accepted one makes a request whose only
// line ends are its own.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/euc_jp.h"
#include "net/http_protocol.h"

namespace {

struct TRead {
  std::string Body;
  opal::THttpResponseReader::TState State;
  int32_t Status;
};

TRead Read(std::string_view reply, size_t piece, const opal::THttpLimits& limits) {
  TRead r;
  opal::THttpResponseReader reader(
      limits, [](void* c, std::string_view p) { static_cast<std::string*>(c)->append(p); }, &r.Body);
  for (size_t at = 0; at < reply.size(); at += piece) reader.Feed(reply.substr(at, piece));
  r.State = reader.End();
  r.Status = reader.Status();
  if (r.Body.size() != reader.BodySize()) std::abort();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 17;
  const std::string_view reply(reinterpret_cast<const char*>(data) + 1, size - 1);
  opal::THttpLimits limits;
  limits.MaxBody = 4096;
  limits.MaxHeadLine = 256;
  limits.MaxHeadBytes = 1024;
  const TRead whole = Read(reply, reply.size() + 1, limits);
  const TRead pieces = Read(reply, piece, limits);
  if (whole.Body != pieces.Body || whole.State != pieces.State || whole.Status != pieces.Status) std::abort();
  if (whole.Body.size() > limits.MaxBody) std::abort();
  if (!whole.Body.empty() && whole.Status >= 400) std::abort();
  if (whole.State != opal::THttpResponseReader::TState::Done &&
      whole.State != opal::THttpResponseReader::TState::Failed) {
    std::abort();
  }

  const std::string sjis = opal::EucJpToShiftJis(reply);
  if (sjis.size() > reply.size()) std::abort();
  opal::HttpBodyText(whole.Body);

  if (const auto address = opal::ParseHttpAddress(reply)) {
    const std::string request = opal::HttpRequestText(*address);
    size_t ends = 0;
    for (size_t at = request.find("\r\n"); at != std::string::npos; at = request.find("\r\n", at + 2)) ++ends;
    const auto count = [&](char c) { return static_cast<size_t>(std::count(request.begin(), request.end(), c)); };
    const size_t lines = address->User.empty() ? 5 : 6;
    if (ends != lines || count('\r') != lines || count('\n') != lines) std::abort();
    if (address->Port == 0 || address->Host.empty()) std::abort();
  }
  return 0;
}
