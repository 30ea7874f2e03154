// A 1 MiB document: its reply read by the response reader in the worker's
// 64 KiB pieces, and its text as PR_TEXT gives it (a script may read the
// text of a document up to the 16 MiB cap, on the main thread). A plain
// copy of the bytes is the yardstick of both.
#include <benchmark/benchmark.h>

#include <string>

#include "net/http_protocol.h"

namespace {

using namespace opal;

constexpr size_t kDocument = size_t{1} << 20;

// Japanese EUC-JP text in lines of about 60 bytes.
std::string Document() {
  static const std::string line = "\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xca\xb8\xbe\xcf abc 123 \x8e\xb1\x8e\xb2\r\n";
  std::string doc;
  while (doc.size() < kDocument) doc += line;
  return doc;
}

void BM_CopyDocument(benchmark::State& state) {
  const std::string doc = Document();
  for (auto _ : state) {
    std::string copy = doc;
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_ReadReply(benchmark::State& state) {
  const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + Document();
  constexpr size_t kPiece = 64 * 1024;
  for (auto _ : state) {
    std::string body;
    THttpResponseReader reader(
        {}, [](void* c, std::string_view p) { static_cast<std::string*>(c)->append(p); }, &body);
    for (size_t at = 0; at < reply.size(); at += kPiece) reader.Feed(std::string_view(reply).substr(at, kPiece));
    reader.End();
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

void BM_DocumentText(benchmark::State& state) {
  const std::string doc = Document();
  for (auto _ : state) {
    std::string text = HttpBodyText(doc);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

}  // namespace

BENCHMARK(BM_CopyDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadReply)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DocumentText)->Unit(benchmark::kMicrosecond);
