// The download object on a stage against a loopback server started by each
// test: the end handler is queued on the main thread's update, PR_TEXT
// reads the converted document, and every failure still ends the download
// with an empty text.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/diagnostics.h"
#include "net/loopback_server.h"
#include "net/opal_http.h"
#include "stage/base_list.h"
#include "stage/property_table.h"
#include "storage/stream.h"

namespace opal {
namespace {

using testing::TLoopbackServer;

// Keeps what is reported while the test runs.
class TKeptReports : public TDiagnosticsSink {
 public:
  TKeptReports() { SetDiagnostics(this); }
  ~TKeptReports() override { SetDiagnostics(nullptr); }
  void Report(const TDiagnostic& d) override { Messages.push_back(d.Message); }
  std::vector<std::string> Messages;
};

class TOpalHttpTest : public ::testing::Test {
 protected:
  TOpalHttpTest() { RegisterNetComponents(Stage); }

  TOpalHttp* Make(const std::string& name = "web") {
    auto* h = static_cast<TOpalHttp*>(Stage.CreateByKind(LT_HTTP));
    h->SetName(name);
    Set(h, PR_ONPLAYEND, "done.osb:" + name);
    h->Limits.ConnectMs = 5000;
    h->Limits.ReadMs = 5000;
    return h;
  }
  static void Set(TOpalObject* o, int id, const std::string& text) {
    TPropValue v;
    v.Str = text;
    o->SetProperty(id, v);
  }
  static std::string Get(const TOpalObject* o, int id) {
    TPropValue v;
    o->GetProperty(id, v);
    return v.Str;
  }
  // Frames of the stage until an end handler of `h` is queued; false when
  // none came within a generous bound (a hang, not a speed figure).
  bool RunToEnd(const TOpalHttp* h) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
      Stage.Update(15);
      if (Stage.Events.Queued(h, PR_ONPLAYEND)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  static std::string Reply(const std::string& body) { return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body; }

  TKeptReports Reports;
  TOpalBaseList Stage;
};

TEST_F(TOpalHttpTest, DocumentsReadAsText) {
  struct TCase {
    std::string Body, Text;
  };
  const TCase cases[] = {
      {"a\nb", "a\x01" "b"},
      {"a\r\nb\r\n", "a\x01" "b"},
      {"\xc6\xfc\xcb\xdc\x8e\xb1\n!", "\x93\xfa\x96\x7b\xb1\x01!"},  // EUC-JP gives CP932
      {"", ""},
  };
  for (const TCase& c : cases) {
    TLoopbackServer server(Reply(c.Body));
    TOpalHttp* h = Make();
    Set(h, PR_SOURCE, server.Url("/doc.txt"));
    EXPECT_EQ(Get(h, PR_SOURCE), server.Url("/doc.txt"));
    ASSERT_TRUE(RunToEnd(h));
    EXPECT_FALSE(h->Busy());
    EXPECT_EQ(Get(h, PR_TEXT), c.Text);
    EXPECT_EQ(h->Body(), c.Body);
    // The handler runs without arguments, sent by the object.
    const TTimerData& e = Stage.Events.Items.back();
    EXPECT_EQ(e.Handler, "done.osb:web");
    EXPECT_TRUE(e.Args.empty());
    EXPECT_EQ(e.Sender.Get(), h);
    Stage.Events.Clear();
    Stage.Destroy(h);
  }
  EXPECT_TRUE(Reports.Messages.empty());
}

TEST_F(TOpalHttpTest, RequestLines) {
  TLoopbackServer server(Reply("x"));
  TOpalHttp* h = Make();
  Set(h, PR_SOURCE, "http://me:pw@127.0.0.1:" + std::to_string(server.Port()) + "/a/b?c=d");
  ASSERT_TRUE(RunToEnd(h));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0],
            "GET /a/b?c=d HTTP/1.0\r\n"
            "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
            "User-Agent: Mozilla/3.0 (compatible)\r\n"
            "Host: 127.0.0.1\r\n"
            "Authorization: Basic bWU6cHc=\r\n"
            "\r\n");
}

TEST_F(TOpalHttpTest, FailuresStillEndWithAnEmptyText) {
  TLoopbackServer notFound("HTTP/1.0 404 Not Found\r\n\r\n<html>not here</html>");
  TLoopbackServer garbage("SSH-2.0-something\r\n\r\nbody");
  TLoopbackServer silent("", false, true);
  struct TCase {
    const char* Label;
    std::string Url;
  };
  const TCase cases[] = {
      {"404", notFound.Url()},
      {"no HTTP reply", garbage.Url()},
      {"refused", "http://me:secret@127.0.0.1:" + std::to_string(TLoopbackServer::ClosedPort()) + "/"},
      {"never answers", silent.Url()},
      {"https", "https://127.0.0.1:" + std::to_string(notFound.Port()) + "/"},
      {"bad port", "http://127.0.0.1:70000/"},
      {"empty", ""},
  };
  for (const TCase& c : cases) {
    Reports.Messages.clear();
    TOpalHttp* h = Make();
    h->Limits.ReadMs = 300;
    Set(h, PR_SOURCE, c.Url);
    ASSERT_TRUE(RunToEnd(h)) << c.Label;
    EXPECT_EQ(Get(h, PR_TEXT), "") << c.Label;
    ASSERT_EQ(Reports.Messages.size(), 1u) << c.Label;  // reported once
    EXPECT_EQ(Reports.Messages[0].find("secret"), std::string::npos) << Reports.Messages[0];
    Stage.Events.Clear();
    Stage.Destroy(h);
  }
  EXPECT_EQ(notFound.Connections(), 1);  // https and the bad port never connected
}

TEST_F(TOpalHttpTest, AddressWithLineBreaksSendsNothing) {
  TLoopbackServer server(Reply("x"));
  TOpalHttp* h = Make();
  Set(h, PR_SOURCE, server.Url("/a\r\nX-Injected: 1"));
  ASSERT_TRUE(RunToEnd(h));
  EXPECT_EQ(Get(h, PR_TEXT), "");
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(TOpalHttpTest, SecondSourceDuringADownloadChangesNothing) {
  TLoopbackServer first(Reply("first"), true);
  TLoopbackServer second(Reply("second"));
  TOpalHttp* h = Make();
  Set(h, PR_SOURCE, first.Url());
  while (first.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  Set(h, PR_SOURCE, second.Url());
  EXPECT_EQ(Get(h, PR_SOURCE), first.Url());
  EXPECT_TRUE(h->Busy());
  first.Release();
  ASSERT_TRUE(RunToEnd(h));
  EXPECT_EQ(Get(h, PR_TEXT), "first");
  EXPECT_EQ(second.Connections(), 0);
  // Once ended, a new address starts a new download with an empty body.
  Stage.Events.Clear();
  Set(h, PR_SOURCE, second.Url());
  ASSERT_TRUE(RunToEnd(h));
  EXPECT_EQ(Get(h, PR_TEXT), "second");
}

TEST_F(TOpalHttpTest, AddressFromAnotherDownload) {
  TLoopbackServer target(Reply("found it"));
  TLoopbackServer pointer(Reply(target.Url("/t")));
  TOpalHttp* a = Make("a");
  Set(a, PR_SOURCE, pointer.Url());
  ASSERT_TRUE(RunToEnd(a));
  TOpalHttp* b = Make("b");
  Set(b, PR_SOURCE, "!a");
  EXPECT_EQ(Get(b, PR_SOURCE), target.Url("/t"));
  ASSERT_TRUE(RunToEnd(b));
  EXPECT_EQ(Get(b, PR_TEXT), "found it");
  // No such object: the address is empty, and the download ends at once.
  TOpalHttp* c = Make("c");
  Set(c, PR_SOURCE, "!nobody");
  EXPECT_EQ(Get(c, PR_SOURCE), "");
  ASSERT_TRUE(RunToEnd(c));
}

TEST_F(TOpalHttpTest, WithoutANetworkTheDownloadEndsAtOnce) {
  TLoopbackServer server(Reply("x"));
  TOpalHttp* h = Make();
  h->Connections = CreateNullTcpConnection;
  Set(h, PR_SOURCE, server.Url());
  ASSERT_TRUE(RunToEnd(h));
  EXPECT_EQ(Get(h, PR_TEXT), "");
  EXPECT_EQ(server.Connections(), 0);
  ASSERT_EQ(Reports.Messages.size(), 1u);
  EXPECT_NE(Reports.Messages[0].find("no network"), std::string::npos) << Reports.Messages[0];
}

TEST_F(TOpalHttpTest, BodyPastTheCapKeepsWhatArrived) {
  TLoopbackServer server(Reply(std::string(100, 'z')));
  TOpalHttp* h = Make();
  h->Limits.MaxBody = 40;
  Set(h, PR_SOURCE, server.Url());
  ASSERT_TRUE(RunToEnd(h));
  EXPECT_EQ(Get(h, PR_TEXT), std::string(40, 'z'));
  EXPECT_EQ(Reports.Messages.size(), 1u);
}

TEST_F(TOpalHttpTest, DestructionStopsADownloadThatNeverEnds) {
  TLoopbackServer silent("", false, true);
  TOpalHttp* h = Make();
  h->Limits.ReadMs = 600000;  // waiting it out would hang the test
  Set(h, PR_SOURCE, silent.Url());
  while (silent.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  Stage.Destroy(h);
  EXPECT_TRUE(Stage.Events.Items.empty());  // a destroyed download queues nothing
}

TEST_F(TOpalHttpTest, SavedRecordComesBackThroughItsKind) {
  TOpalHttp* h = Make("web");
  h->Tag = "kept";
  h->SetPriority(3);
  TMemoryStream s;
  Stage.SaveToStream(s);
  TOpalBaseList other;
  RegisterNetComponents(other);
  TMemoryStream in(s.Bytes());
  other.LoadFromStream(in, kSaveVersion);
  const TOpalObject* back = other.FindObject("web");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Kind(), LT_HTTP);
  EXPECT_EQ(back->Tag, "kept");
  EXPECT_EQ(back->Priority(), 3);
  EXPECT_EQ(Get(back, PR_TEXT), "");
  // PR_TEXT cannot be written; the class has no PR_PAUSED.
  Set(h, PR_TEXT, "x");
  EXPECT_EQ(Get(h, PR_TEXT), "");
  EXPECT_EQ(h->Properties().Find(PR_PAUSED), nullptr);
}

}  // namespace
}  // namespace opal
