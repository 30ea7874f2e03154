// HTTP as bytes: the addresses the download object takes and refuses, the
// request it sends, the response reader's rules and the text conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/euc_jp.h"
#include "net/http_protocol.h"

namespace opal {
namespace {

TEST(HttpAddress, Parts) {
  struct TCase {
    std::string Url, User, Password, Host;
    uint16_t Port;
    std::string Path;
  };
  const TCase cases[] = {
      {"http://example.org", "", "", "example.org", 80, "/"},
      {"example.org/a/b.txt", "", "", "example.org", 80, "/a/b.txt"},
      {"HTTP://example.org:8080/x?y=1", "", "", "example.org", 8080, "/x?y=1"},
      {"http://me:secret@host/p", "me", "secret", "host", 80, "/p"},
      {"http://me@host:1/", "me", "", "host", 1, "/"},
      {"http://a:b:c@host/", "a", "b:c", "host", 80, "/"},
      {"http://[::1]:65535/v6", "", "", "::1", 65535, "/v6"},
      {"host/see?u=http://other", "", "", "host", 80, "/see?u=http://other"},  // a scheme only at the start
      {"http://host/a@b", "", "", "host", 80, "/a@b"},  // an @ in the path names no user
  };
  for (const TCase& c : cases) {
    std::string error;
    const auto a = ParseHttpAddress(c.Url, &error);
    ASSERT_TRUE(a.has_value()) << c.Url << ": " << error;
    EXPECT_EQ(a->User, c.User) << c.Url;
    EXPECT_EQ(a->Password, c.Password) << c.Url;
    EXPECT_EQ(a->Host, c.Host) << c.Url;
    EXPECT_EQ(a->Port, c.Port) << c.Url;
    EXPECT_EQ(a->Path, c.Path) << c.Url;
  }
}

TEST(HttpAddress, Refused) {
  const std::string refused[] = {
      "",
      "http://",
      "http://host/a\r\nX-Evil: 1",
      "http://host/a b",
      "http://ho\tst/",
      std::string("http://host/\0x", 14),
      "http://host/\x7f",
      "https://host/",
      "ftp://host/",
      "http://host:0/",
      "http://host:65536/",
      "http://host:-1/",
      "http://host:/",
      "http://host:80x/",
      "http://:80/",
      "http://@host/",
      "http://[::1/",
      "http://[::1]x/",
  };
  for (const std::string& url : refused) {
    std::string error;
    EXPECT_FALSE(ParseHttpAddress(url, &error).has_value()) << url;
    EXPECT_FALSE(error.empty()) << url;
  }
}

TEST(HttpRequest, Lines) {
  THttpAddress a;
  a.Host = "example.org";
  a.Path = "/doc.txt";
  EXPECT_EQ(HttpRequestText(a),
            "GET /doc.txt HTTP/1.0\r\n"
            "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
            "User-Agent: Mozilla/3.0 (compatible)\r\n"
            "Host: example.org\r\n"
            "\r\n");
  a.User = "Aladdin";
  a.Password = "open sesame";
  EXPECT_NE(HttpRequestText(a).find("\r\nAuthorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n"),
            std::string::npos);
}

TEST(HttpRequest, Base64) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="}};
  for (const auto& [in, out] : cases) EXPECT_EQ(Base64(in), out) << in;
}

// A reader whose body goes into a string.
struct TRead {
  explicit TRead(THttpLimits limits = {})
      : Reader(limits, [](void* c, std::string_view p) { static_cast<std::string*>(c)->append(p); }, &Body) {}
  std::string Body;
  THttpResponseReader Reader;
};

TEST(HttpResponse, StatusAndBody) {
  using S = THttpResponseReader::TState;
  struct TCase {
    std::string Reply;
    S End;
    std::string Body;
    int32_t Status;
  };
  const TCase cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhello", S::Done, "hello", 200},
      {"HTTP/1.1 200 OK\n\nunix lines\r\n", S::Done, "unix lines\r\n", 200},
      {"HTTP/1.1 302 Found\r\nLocation: http://elsewhere/\r\n\r\nmoved", S::Done, "moved", 302},  // not followed
      {"HTTP/1.0 404 Not Found\r\n\r\nerror page", S::Failed, "", 404},
      {"HTTP/1.1 500 Oops\r\n\r\n", S::Failed, "", 500},
      {"HTTP/2 200 OK\r\n\r\nx", S::Failed, "", 0},
      {"http/1.0 200 OK\r\n\r\nx", S::Failed, "", 0},
      {"HTTP/1.0 20 OK\r\n\r\nx", S::Failed, "", 0},
      {"HTTP/1.0200 OK\r\n\r\nx", S::Failed, "", 0},
      {"\r\nHTTP/1.0 200 OK\r\n\r\nx", S::Failed, "", 0},
      {"HTTP/1.0 200 OK\r\nX: cut", S::Failed, "", 200},  // the head never ended
      {"", S::Failed, "", 0},
      {"HTTP/1.0 204 No Content\r\n\r\n", S::Done, "", 204},
  };
  for (const TCase& c : cases) {
    // Whole, and a byte at a time: the cut never matters.
    for (bool bytewise : {false, true}) {
      TRead r;
      if (bytewise) {
        for (char ch : c.Reply) r.Reader.Feed(std::string_view(&ch, 1));
      } else {
        r.Reader.Feed(c.Reply);
      }
      EXPECT_EQ(r.Reader.End(), c.End) << c.Reply;
      EXPECT_EQ(r.Body, c.Body) << c.Reply;
      EXPECT_EQ(r.Reader.Status(), c.Status) << c.Reply;
      EXPECT_EQ(r.Reader.Error().empty(), c.End == S::Done) << c.Reply;
    }
  }
}

TEST(HttpResponse, Bounds) {
  using S = THttpResponseReader::TState;
  THttpLimits limits;
  limits.MaxBody = 10;
  limits.MaxHeadLine = 32;
  limits.MaxHeadBytes = 64;
  {
    // Past the body's cap the download fails and keeps what had arrived.
    TRead r(limits);
    r.Reader.Feed("HTTP/1.0 200 OK\r\n\r\n0123456");
    EXPECT_EQ(r.Reader.Feed("789abc"), S::Failed);
    EXPECT_EQ(r.Body, "0123456789");
    EXPECT_EQ(r.Reader.Feed("more"), S::Failed);
    EXPECT_EQ(r.Body, "0123456789");
  }
  {
    TRead r(limits);
    r.Reader.Feed("HTTP/1.0 200 OK\r\n\r\n0123456789");
    EXPECT_EQ(r.Reader.End(), S::Done);  // exactly the cap is fine
  }
  {
    TRead r(limits);
    EXPECT_EQ(r.Reader.Feed("HTTP/1.0 200 OK\r\nX: " + std::string(40, 'a')), S::Failed);
  }
  {
    TRead r(limits);
    std::string head = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < 8; ++i) head += "X: 123456\r\n";
    EXPECT_EQ(r.Reader.Feed(head), S::Failed);
  }
}

TEST(EucJp, Conversion) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain ASCII\r\n", "plain ASCII\r\n"},
      {"\xc6\xfc\xcb\xdc", "\x93\xfa\x96\x7b"},      // 日本
      {"\x8e\xb1", "\xb1"},                          // half-width katakana
      {"\xa4\xa2\xa1\xa1", "\x82\xa0\x81\x40"},      // あ and the full-width space
      {std::string("a\0b", 3), "a b"},
      {"\x80\xff", "\x80\xff"},
      {"ok\xc6", "ok"},                              // a lead byte at the end is dropped
      {"ok\x8e", "ok"},
      {"", ""},
  };
  for (const auto& [euc, sjis] : cases) EXPECT_EQ(EucJpToShiftJis(euc), sjis);
}

TEST(HttpText, LinesJoinedWithCharacterOne) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb", "a\x01" "b"},
      {"a\r\nb\r\n", "a\x01" "b"},
      {"a\rb\n\nc", "a\x01" "b\x01\x01" "c"},
      {"\xc6\xfc\n\xcb\xdc", "\x93\xfa\x01\x96\x7b"},
      {"", ""},
  };
  for (const auto& [body, text] : cases) EXPECT_EQ(HttpBodyText(body), text);
}

}  // namespace
}  // namespace opal
