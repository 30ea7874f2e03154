// opaltool net get, run as the program the user runs, against a loopback
// server of the test's own.
#include <gtest/gtest.h>

#include "net/loopback_server.h"
#include "test_util.h"

namespace opal {
namespace {

using testing::RunTool;
using testing::TLoopbackServer;

TEST(OpaltoolNet, GetWritesTheText) {
  if (std::getenv("OPALTOOL") == nullptr) GTEST_SKIP() << "OPALTOOL not set";
  TLoopbackServer server("HTTP/1.1 200 OK\r\n\r\na\r\nb\r\n\xc6\xfc");
  const auto r = RunTool({"net", "get", server.Url("/x")});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, "a\x01" "b\x01\x93\xfa");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].rfind("GET /x HTTP/1.0\r\n", 0), 0u) << server.Requests()[0];
}

TEST(OpaltoolNet, FailuresEndTooAndSaySo) {
  if (std::getenv("OPALTOOL") == nullptr) GTEST_SKIP() << "OPALTOOL not set";
  TLoopbackServer notFound("HTTP/1.0 404 Not Found\r\n\r\nmissing page");
  TLoopbackServer silent("", false, true);
  struct TCase {
    std::vector<std::string> Args;
    std::string Says;
  };
  const TCase cases[] = {
      {{"net", "get", notFound.Url()}, "status 404"},
      {{"net", "get", "--timeout", "200", silent.Url()}, "in time"},
      {{"net", "get", "https://127.0.0.1/"}, "only http"},
  };
  for (const TCase& c : cases) {
    const auto r = RunTool(c.Args);
    EXPECT_EQ(r.exit_code, 0) << c.Args.back() << ": " << r.out;
    EXPECT_NE(r.out.find(c.Says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("missing page"), std::string::npos) << r.out;  // an error page is no text
  }
}

TEST(OpaltoolNet, UsageErrors) {
  if (std::getenv("OPALTOOL") == nullptr) GTEST_SKIP() << "OPALTOOL not set";
  struct TCase {
    std::vector<std::string> Args;
    int Code;
  };
  const TCase cases[] = {
      {{"net", "--help"}, 0},
      {{"net", "get", "--help"}, 0},
      {{"net"}, 2},
      {{"net", "get"}, 2},
      {{"net", "get", "a", "b"}, 2},
      {{"net", "get", "--timeout"}, 2},
      {{"net", "get", "--timeout", "0", "http://x/"}, 2},
      {{"net", "get", "--timeout", "soon", "http://x/"}, 1},
  };
  for (const TCase& c : cases) {
    const auto r = RunTool(c.Args);
    EXPECT_EQ(r.exit_code, c.Code) << c.Args.back() << ": " << r.out;
    if (c.Code != 1) {
      EXPECT_NE(r.out.find("usage: opaltool net get"), std::string::npos) << r.out;
    }
  }
}

}  // namespace
}  // namespace opal
