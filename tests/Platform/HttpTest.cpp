/*
 * Checks the line splitter, the resolving of redirect addresses and the HTTP client. The client
 * tests talk to a server on the loopback address, whose handlers set up redirects, slow bodies,
 * stalls and dropped connections on demand. An HTTP status such as 404 comes back as an answer,
 * while transport failures, exceeded bounds and cancellation are thrown as http::Error. For that
 * reason the failure tests place FAIL right after the call, where it is reached only if nothing
 * was thrown.
 */
#include "Platform/Http.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "Platform/Url.hpp"
#include "support/LoopbackServer.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;

http::Request req(std::string method, std::string url, std::string body = "") {
  http::Request r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.body = std::move(body);
  return r;
}

// Feeds the pieces in order, then calls finish, which hands over a last line that has no line end.
// Errors from the reader pass through to the caller, and the bounds tests rely on that.
std::vector<std::string> readLines(const std::vector<std::string_view>& pieces, std::size_t max = 1 << 20) {
  http::LineReader reader(max);
  std::vector<std::string> lines;
  auto collect = [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  };
  for (auto piece : pieces) reader.feed(piece, collect);
  reader.finish(collect);
  return lines;
}

TEST(LineReaderTest, KeepsLinesWholeAtEveryCut) {
  // Mixes all three line ends, CRLF, LF and a lone CR, and leaves the last line open.
  const std::string text = "data: one\r\n\r\ndata: two\nevent: x\rdata: three\r\nlast";
  const std::vector<std::string> expected = {"data: one", "", "data: two", "event: x", "data: three", "last"};
  EXPECT_EQ(readLines({text}), expected);
  // The telling cut falls between CR and LF: the reader must remember the CR, or the LF would add
  // an empty line. Cuts at 0 and at the full size also feed an empty piece.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    std::string_view all(text);
    EXPECT_EQ(readLines({all.substr(0, cut), all.substr(cut)}), expected) << "cut at " << cut;
  }
  std::vector<std::string_view> bytes;
  for (std::size_t i = 0; i < text.size(); ++i) bytes.push_back(std::string_view(text).substr(i, 1));
  EXPECT_EQ(readLines(bytes), expected);
}

TEST(LineReaderTest, RefusesALineOverItsBoundWhetherWholeOrInPieces) {
  // The bound counts the text without its line end, so five characters pass at 5 and six do not.
  EXPECT_EQ(readLines({"12345\n"}, 5), std::vector<std::string>{"12345"});
  EXPECT_THROW(readLines({"123456\n"}, 5), http::Error);
  EXPECT_THROW(readLines({"123", "456"}, 5), http::Error);  // no line end ever comes
  try {
    // Neither piece exceeds 5 alone; the reader has to count the 4 held characters plus the 2 new
    // ones.
    readLines({"1234", "56\n"}, 5);
    FAIL();
  } catch (const http::Error& e) {
    EXPECT_EQ(e.code(), http::Error::Code::responseTooLarge);
  }
}

TEST(UrlResolveTest, ResolvesLocationsAsClientsDo) {
  const auto base = *Url::parse("http://a.example:8080/b/c/d;p?q");
  auto resolved = [&](const char* ref) { return base.resolve(*Url::parse(ref)).toString().value_or("?"); };
  EXPECT_EQ(resolved("/v1/messages"), "http://a.example:8080/v1/messages");
  EXPECT_EQ(resolved("g"), "http://a.example:8080/b/c/g");
  EXPECT_EQ(resolved("../g"), "http://a.example:8080/b/g");
  // From /b/c/ two steps up reach the root, and the third is dropped there instead of failing.
  EXPECT_EQ(resolved("../../../g"), "http://a.example:8080/g");
  EXPECT_EQ(resolved("//other.example/x"), "http://other.example/x");
  EXPECT_EQ(resolved("https://evil.example/p"), "https://evil.example/p");
  // A reference with only a query keeps the whole path, including d;p, whereas g above replaces
  // that last segment.
  EXPECT_EQ(resolved("?y"), "http://a.example:8080/b/c/d;p?y");
  EXPECT_EQ(resolved("./"), "http://a.example:8080/b/c/");
}

// GoogleTest builds a fresh fixture for each test, so no session carries over. TearDown waits for
// background tasks, so that work begun in one test does not run on into the next.
class HttpTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(testing::waitForBackgroundTasks()); }
  http::Session session;
};

TEST_F(HttpTest, FetchesABodyAndItsHeaders) {
  LoopbackServer server;
  server.post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Seen", req.get_header_value("X-Test"));
    res.set_content("got " + req.body, "text/plain");
  });
  http::Request request = req("POST", server.url("/echo"), "hello");
  request.headers = {{"X-Test", "yes"}};
  auto answer = http::fetch(session, request, {}, 1024);
  EXPECT_EQ(answer.head.status, 200);
  // The server set X-Seen, so finding it as x-seen shows that header lookup ignores case.
  EXPECT_EQ(answer.head.header("x-seen"), "yes");
  EXPECT_EQ(answer.body, "got hello");
  EXPECT_EQ(server.lastRequest().method, "POST");

  // This route is added after the server has already answered a request. Echoing the body proves
  // that DELETE sends one.
  server.del("/thing", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 404;
    res.set_content(req.body, "text/plain");
  });
  auto deleted = http::fetch(session, req("DELETE", server.url("/thing"), "{}"), {}, 1024);
  EXPECT_EQ(deleted.head.status, 404);
  EXPECT_EQ(deleted.body, "{}");
}

TEST_F(HttpTest, BoundsAWholeBody) {
  LoopbackServer server;
  server.get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(5000, 'x'), "text/plain");
  });
  // A body of exactly the bound is accepted; with 4999 the same 5000 bytes are one too many and
  // the call throws instead of returning a shortened body.
  EXPECT_EQ(http::fetch(session, req("GET", server.url("/big")), {}, 5000).body.size(), 5000u);
  try {
    http::fetch(session, req("GET", server.url("/big")), {}, 4999);
    FAIL();
  } catch (const http::Error& e) {
    EXPECT_EQ(e.code(), http::Error::Code::responseTooLarge);
  }
}

TEST_F(HttpTest, TheRedirectPolicyDecidesEveryHopAgainstTheFirstAddress) {
  // The target is declared first, so it outlives the origin whose handler refers to it.
  LoopbackServer target;
  target.get("/end", [](const httplib::Request&, httplib::Response& res) { res.set_content("arrived", "text/plain"); });
  LoopbackServer origin;
  origin.get("/start", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/middle", 302); });
  origin.get("/middle",
             [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(target.url("/end"), 307); });

  std::vector<std::pair<std::string, std::string>> asked;
  session.redirectPolicy = [&](const std::string& from, const std::string& to) {
    asked.emplace_back(from, to);
    return true;
  };
  auto followed = http::fetch(session, req("GET", origin.url("/start")), {}, 1024);
  EXPECT_EQ(followed.head.status, 200);
  EXPECT_EQ(followed.body, "arrived");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], std::make_pair(origin.url("/start"), origin.url("/middle")));
  // The second hop is really sent by /middle, yet the policy is given /start, so a chain cannot
  // drift away from the first address step by step.
  EXPECT_EQ(asked[1], std::make_pair(origin.url("/start"), target.url("/end")));
  EXPECT_EQ(target.requestCount(), 1u);

  // Clearing the record makes the zero count below speak for the refused run alone.
  target.clearRecord();
  session.redirectPolicy = [&](const std::string&, const std::string& to) {
    return to.find("/middle") != std::string::npos;
  };
  auto refused = http::fetch(session, req("GET", origin.url("/start")), {}, 1024);
  // A refused hop is no error: the redirect itself becomes the answer. The first hop was allowed,
  // so the status is 307 from /middle and the reported address is /middle as well.
  EXPECT_EQ(refused.head.status, 307);
  EXPECT_EQ(refused.head.header("Location"), target.url("/end"));
  EXPECT_EQ(refused.head.url, origin.url("/middle"));
  EXPECT_EQ(target.requestCount(), 0u);

  session.redirectPolicy = nullptr;  // no policy: nothing is followed
  EXPECT_EQ(http::fetch(session, req("GET", origin.url("/start")), {}, 1024).head.status, 302);
}

TEST_F(HttpTest, StreamsBytesAsTheyArriveAndStopsAtOnceWhenCancelled) {
  LoopbackServer server;
  server.get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    server.stream(res, "text/plain", std::string(100, 'x'), {.pauseBetweenWrites = 1000ms});
  });
  std::stop_source stop;
  std::string seen;
  const auto started = std::chrono::steady_clock::now();
  http::Handlers handlers;
  handlers.onData = [&](std::string_view bytes) {
    seen.append(bytes);
    // The handler still returns true, so the cancelled code must come from the stop token and not
    // from the handler declining more data.
    stop.request_stop();  // from the transfer's own thread
    return true;
  };
  try {
    http::perform(session, req("GET", server.url("/slow")), stop.get_token(), handlers);
    FAIL();
  } catch (const http::Error& e) {
    EXPECT_EQ(e.code(), http::Error::Code::cancelled);
  }
  EXPECT_FALSE(seen.empty());

  // And from another thread, while curl waits for bytes that do not come.
  std::stop_source other;
  // The 200 ms delay falls inside the server's 1000 ms pause, so the stop arrives while no data is
  // moving and must wake the waiting transfer by itself.
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    other.request_stop();
  });
  try {
    http::perform(session, req("GET", server.url("/slow")), other.get_token(), {});
    FAIL();
  } catch (const http::Error& e) {
    EXPECT_EQ(e.code(), http::Error::Code::cancelled);
  }
  canceller.join();
  // Far less than the server's 100 s of pauses.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  server.stop();
}

TEST_F(HttpTest, TransportFailuresCarryTheirCodes) {
  {
    LoopbackServer server;
    server.get("/stall", [&](const httplib::Request&, httplib::Response& res) {
      // The server sends 6 bytes, exactly the first line with its newline, then stalls for 3000
      // ms, ten times the request's 300 ms timeout.
      server.stream(res, "text/plain", "first\nsecond\n", {}, std::nullopt, 6, 3000ms);
    });
    server.get("/drop", [&](const httplib::Request&, httplib::Response& res) {
      // Only 5000 of the 10000 bytes are sent before the connection ends, so the client must
      // report a loss and not a short body.
      server.stream(res, "text/plain", std::string(10000, 'y'), {}, 5000);
    });
    http::Request stall = req("GET", server.url("/stall"));
    stall.timeout = 300ms;
    std::string got;
    http::Handlers handlers;
    handlers.onData = [&](std::string_view b) {
      got.append(b);
      return true;
    };
    try {
      http::perform(session, stall, {}, handlers);
      FAIL();
    } catch (const http::Error& e) {
      EXPECT_EQ(e.code(), http::Error::Code::timedOut);
    }
    // Data received before the timeout has already reached the handler, so callers can see part of
    // a body even when the call throws.
    EXPECT_EQ(got, "first\n");
    try {
      http::fetch(session, req("GET", server.url("/drop")), {}, 1 << 20);
      FAIL();
    } catch (const http::Error& e) {
      EXPECT_EQ(e.code(), http::Error::Code::networkConnectionLost) << e.what();
    }
    server.stop();
  }

  // A port nobody listens on.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero from the initialisation, so the system picks a free one. getsockname
  // then reads it back, and as the socket never listens, connecting is refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  ::close(fd);
  try {
    http::fetch(session, req("GET", "http://127.0.0.1:" + std::to_string(port) + "/"), {}, 10);
    FAIL();
  } catch (const http::Error& e) {
    EXPECT_EQ(e.code(), http::Error::Code::cannotConnectToHost);
  }

  // The file address names a path that exists on a usual Linux system, so it must be the scheme
  // check that fails, not a missing file.
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://127.0.0.1/"}) {
    try {
      http::fetch(session, req("GET", url), {}, 1 << 20);
      FAIL() << url;
    } catch (const http::Error& e) {
      EXPECT_EQ(e.code(), http::Error::Code::unsupportedURL) << url;
    }
  }
}

}  // namespace
}  // namespace korvex
