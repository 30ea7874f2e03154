#include "net/opal_http.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/diagnostics.h"
#include "stage/base_list.h"
#include "stage/property_table.h"

namespace opal {

// What the worker and the object share; it lives as long as either holds it.
struct THttpTransfer {
  THttpTransfer(std::string url, const THttpLimits& limits, std::unique_ptr<TTcpConnection> connection)
      : Url(std::move(url)), Limits(limits), Connection(std::move(connection)) {}

  const std::string Url;
  const THttpLimits Limits;
  // Made before the worker starts, so the object may abort it at any time.
  const std::unique_ptr<TTcpConnection> Connection;

  mutable std::mutex Lock;
  std::condition_variable EndedSignal;
  std::string Body;  // under Lock
  bool Ended = false;  // under Lock
  std::string Error;  // under Lock; empty when the download succeeded
  std::atomic<bool> EndedFlag{false};
};

namespace {

// How long destruction waits for a stopped worker to notice.
constexpr auto kStopGrace = std::chrono::seconds(2);

// The address without its user name and password, for a report.
std::string Redacted(const std::string& url) {
  const size_t start = url.find("://") == std::string::npos ? 0 : url.find("://") + 3;
  const size_t at = url.find('@', start);
  if (at == std::string::npos || url.find('/', start) < at) return url;
  return url.substr(0, start) + url.substr(at + 1);
}

void AppendBody(void* context, std::string_view piece) {
  auto& t = *static_cast<THttpTransfer*>(context);
  const std::lock_guard<std::mutex> hold(t.Lock);
  t.Body.append(piece);
}

// One GET of the transfer's address into its body; the reason when it
// failed, else empty.
std::string Download(THttpTransfer& t) {
  std::string error;
  const std::optional<THttpAddress> address = ParseHttpAddress(t.Url, &error);
  if (!address) return error;
  if (!t.Connection->Connect(address->Host, address->Port, t.Limits.ConnectMs, &error)) return error;
  if (!t.Connection->Send(HttpRequestText(*address), t.Limits.ReadMs)) return "the request could not be sent";
  THttpResponseReader reader(t.Limits, AppendBody, &t);
  std::string buffer(64 * 1024, '\0');
  while (reader.State() == THttpResponseReader::TState::Head || reader.State() == THttpResponseReader::TState::Body) {
    const int64_t n = t.Connection->Receive(buffer.data(), buffer.size(), t.Limits.ReadMs);
    if (n < 0) return "no answer arrived in time";
    if (n == 0) {
      reader.End();
    } else {
      reader.Feed(std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
  }
  return reader.Error();
}

void RunWorker(std::shared_ptr<THttpTransfer> t) {
  std::string error;
  try {
    error = Download(*t);
  } catch (const std::exception& e) {  // no memory for the document, say
    error = e.what();
  }
  {
    const std::lock_guard<std::mutex> hold(t->Lock);
    t->Error = std::move(error);
    t->Ended = true;
  }
  t->EndedFlag = true;
  t->EndedSignal.notify_all();
}

}  // namespace

TOpalHttp::TOpalHttp(TOpalBaseList* owner) : TOpalComponent(owner) {}

TOpalHttp::~TOpalHttp() {
  if (!Worker_.joinable()) return;
  Transfer_->Connection->Abort();
  std::unique_lock<std::mutex> hold(Transfer_->Lock);
  const bool ended = Transfer_->EndedSignal.wait_for(hold, kStopGrace, [this] { return Transfer_->Ended; });
  hold.unlock();
  // A worker inside a name look-up cannot be stopped; it ends by itself and
  // holds its own share of the transfer until then.
  if (ended) {
    Worker_.join();
  } else {
    Worker_.detach();
  }
}

void TOpalHttp::SetSource(const std::string& source) {
  if (Busy()) return;
  std::string url = source;
  if (!source.empty() && source[0] == '!') {
    const TOpalObject* other = Owner() != nullptr ? Owner()->FindObject(source.substr(1)) : nullptr;
    url = other != nullptr && other->Kind() == LT_HTTP ? static_cast<const TOpalHttp*>(other)->Body() : std::string();
  }
  Url = url;
  std::unique_ptr<TTcpConnection> connection = Connections ? Connections() : CreateTcpConnection();
  if (connection == nullptr) connection = CreateNullTcpConnection();
  Transfer_ = std::make_shared<THttpTransfer>(std::move(url), Limits, std::move(connection));
  Worker_ = std::thread(RunWorker, Transfer_);
}

std::string TOpalHttp::Body() const {
  if (Transfer_ == nullptr) return {};
  const std::lock_guard<std::mutex> hold(Transfer_->Lock);
  return Transfer_->Body;
}

std::string TOpalHttp::Text() const { return HttpBodyText(Body()); }

bool TOpalHttp::Update(int32_t) {
  if (!Worker_.joinable() || !Transfer_->EndedFlag) return false;
  Worker_.join();
  std::string error;
  {
    const std::lock_guard<std::mutex> hold(Transfer_->Lock);
    error = Transfer_->Error;
  }
  if (!error.empty()) ReportError("download of " + Redacted(Url) + " failed: " + error);
  if (!EndHandler.empty() && Owner() != nullptr) Owner()->Events.Post(this, EndHandler, {}, PR_ONPLAYEND);
  return false;
}

const TPropertyTable& TOpalHttp::Properties() const {
  using R = TPropertyRows<TOpalHttp>;
  static const TPropertyRow rows[] = {
      R::Field<PR_SOURCE, &TOpalHttp::Url, &TOpalHttp::SetSource>(),
      R::Computed<PR_TEXT, &TOpalHttp::Text>(),
      R::Field<PR_ONPLAYEND, &TOpalHttp::EndHandler>(),
  };
  static const TPropertyTable table(TOpalComponent::Properties(), rows);
  return table;
}

void RegisterNetComponents(TOpalBaseList& stage) {
  stage.SetKindFactory(LT_HTTP, [](TOpalBaseList& s) -> TOpalObject* { return s.Create<TOpalHttp>(); });
}

}  // namespace opal
