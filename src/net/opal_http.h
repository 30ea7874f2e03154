// TOpalHttp: downloads one document over HTTP on a worker thread. A script
// writes the address to PR_SOURCE, hears the end through its PR_ONPLAYEND
// handler (queued on the main thread by the object's update) and reads the
// document through PR_TEXT. The object is not drawn; no page command makes
// one, so it comes from saved stages and scripts reach it by name.
//
// Contracts:
// - A PR_SOURCE written while a worker exists changes nothing.
// - Every failure (a refused address, no connection, a time-out, a status
//   of 400 or more, a document past THttpLimits::MaxBody) still ends the
//   download: the handler is queued and the failure reported once. The
//   document keeps what had arrived, and never the body of an error reply.
// - The main thread never waits for the network: the update only looks
//   whether the worker has ended, PR_TEXT copies what has arrived under the
//   lock, and destruction stops the connection and waits a short while at
//   most (a worker still inside a name look-up is left to end by itself).
// - The document is data: nothing here evaluates it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "net/http_protocol.h"
#include "platform/tcp_connection.h"
#include "stage/opal_object.h"

namespace opal {

class TOpalBaseList;
struct THttpTransfer;

class TOpalHttp : public TOpalComponent {
 public:
  explicit TOpalHttp(TOpalBaseList* owner);
  ~TOpalHttp() override;

  uint8_t Kind() const override { return LT_HTTP; }
  uint32_t ClassBit() const override { return pc::Http; }
  const TPropertyTable& Properties() const override;
  // On the main thread: once the worker has ended it is joined and the end
  // handler queued (kind PR_ONPLAYEND).
  bool Update(int32_t elapsedMs) override;

  // PR_SOURCE: "!name" takes the address from the document of the object
  // of that name on the stage (empty when there is none).
  void SetSource(const std::string& source);
  // PR_TEXT (HttpBodyText of what has arrived).
  std::string Text() const;
  // What has arrived so far, as bytes.
  std::string Body() const;
  bool Busy() const { return Worker_.joinable(); }

  // The address of the last request (PR_SOURCE).
  std::string Url;
  // PR_ONPLAYEND.
  std::string EndHandler;
  // Time-outs and sizes of the next request.
  THttpLimits Limits;
  // Makes the connection of each request (the system's sockets unless set).
  std::function<std::unique_ptr<TTcpConnection>()> Connections;

 private:
  std::shared_ptr<THttpTransfer> Transfer_;
  std::thread Worker_;
};

// Joins the download class to a stage's CreateByKind (kind LT_HTTP).
void RegisterNetComponents(TOpalBaseList& stage);

}  // namespace opal
