// The server's limits, as raw requests against a server on port 0: body and
// header sizes, a larger body only where a route declares it, the cap on
// requests in flight, and the read timeout for clients that stall.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "http/admission.h"
#include "http/router.h"
#include "http/server.h"

namespace lv::http {
namespace {

constexpr std::size_t kBodyLimit = 1024;
constexpr std::size_t kUploadLimit = 4096;

// One client connection; closed on destruction.
class RawClient {
 public:
  explicit RawClient(unsigned short port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    timeval tv{.tv_sec = 10, .tv_usec = 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawClient() { close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  void Send(const std::string& data) {
    // The server may answer and close before reading everything: ignore
    // a failed write and read the answer.
    (void)send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
  }
  // Everything until the server closes or the status line is complete.
  std::string StatusLine() {
    std::string got;
    char buf[4096];
    while (got.find("\r\n") == std::string::npos) {
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got.substr(0, got.find("\r\n"));
  }
  // True when the server closed the connection without answering.
  bool ClosedSilently() {
    char c;
    return recv(fd_, &c, 1, 0) == 0;
  }

 private:
  int fd_;
};

std::string Post(const std::string& path, std::size_t body_size) {
  return "POST " + path + " HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(body_size) +
         "\r\nConnection: close\r\n\r\n" + std::string(body_size, 'x');
}

// A body sent in one chunk, so no Content-Length announces its size.
std::string PostChunked(const std::string& path, std::size_t body_size) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx", body_size);
  return "POST " + path +
         " HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + size +
         "\r\n" + std::string(body_size, 'x') + "\r\n0\r\n\r\n";
}

class ServerLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ok = [](Context& c) { c.String(200, "ok"); };
    router_.POST("/small", {ok});
    router_.POST("/upload", BodyLimit{kUploadLimit}, {ok});
    router_.GET("/", {ok});
    router_.POST("/gated", BodyLimit{kUploadLimit, &gate_}, {[this](Context& c) {
                   gated_seen_.fetch_add(1);
                   while (!release_gated_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                   c.String(200, std::to_string(c.request().body.size()));
                 }});
    // A gated route behind a guard, as uploads sit behind the session check.
    auto members = router_.Group("/members", {[](Context& c) {
                                   if (c.request().Header("X-Member") != "yes") {
                                     c.String(401, "who");
                                     c.Abort();
                                   }
                                 }});
    members.POST("/gated", BodyLimit{kUploadLimit, &gate_}, {[this](Context& c) {
                   gated_seen_.fetch_add(1);
                   c.String(200, std::to_string(c.request().body.size()));
                 }});
    router_.GET("/slow", {[this](Context& c) {
                  slow_started_ = true;
                  while (!release_slow_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  c.String(200, "slow");
                }});
    ServerOptions options;
    options.address = "127.0.0.1";
    options.port = "0";
    options.threads = 4;
    options.max_in_flight = 1;
    options.max_connections = max_connections_;
    options.header_limit = 1024;
    options.body_limit = kBodyLimit;
    options.read_timeout = std::chrono::seconds(1);
    options.body_stall_timeout = std::chrono::milliseconds(200);
    options.access_log = false;
    server_ = std::make_unique<Server>(router_, std::move(options));
    ASSERT_TRUE(server_->Listen());
    runner_ = std::thread([this] { server_->Run(); });
  }
  void TearDown() override {
    release_slow_ = true;
    release_gated_ = true;
    server_->Stop();
    runner_.join();
  }

  std::string StatusOf(const std::string& request) {
    RawClient client(server_->port());
    client.Send(request);
    return client.StatusLine();
  }

  int max_connections_ = 64;
  Router router_;
  std::unique_ptr<Server> server_;
  std::thread runner_;
  std::atomic<bool> slow_started_{false};
  std::atomic<bool> release_slow_{false};
  Admission gate_{1, 1};
  std::atomic<int> gated_seen_{0};
  std::atomic<bool> release_gated_{false};
};

// Waits up to two seconds for `done`.
template <class Pred>
bool Eventually(Pred done) {
  for (int i = 0; i < 400 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

TEST_F(ServerLimitsTest, SizesOfHeadersAndBodies) {
  struct Case {
    const char* name;
    std::string request;
    const char* status;
  };
  const Case cases[] = {
      {"body within the limit", Post("/small", kBodyLimit), "HTTP/1.1 200 OK"},
      {"body over the limit", Post("/small", kBodyLimit + 1), "HTTP/1.1 413"},
      {"upload route takes more", Post("/upload", kUploadLimit), "HTTP/1.1 200 OK"},
      {"upload route has its own limit", Post("/upload", kUploadLimit + 1), "HTTP/1.1 413"},
      {"chunked body over the limit", PostChunked("/small", kBodyLimit + 1), "HTTP/1.1 413"},
      {"chunked upload within its limit", PostChunked("/upload", kUploadLimit), "HTTP/1.1 200 OK"},
      {"a path without a route has the ordinary limit", Post("/nowhere", kBodyLimit + 1),
       "HTTP/1.1 413"},
      {"the declared limit is the route's, not the path's",
       "GET /upload HTTP/1.1\r\nHost: t\r\nContent-Length: 2000\r\nConnection: close\r\n\r\n" +
           std::string(2000, 'x'),
       "HTTP/1.1 413"},
      {"headers over the limit",
       "GET / HTTP/1.1\r\nHost: t\r\nX-Big: " + std::string(2000, 'h') + "\r\n\r\n",
       "HTTP/1.1 431"},
  };
  for (const auto& c : cases) {
    std::string got = StatusOf(c.request);
    EXPECT_TRUE(got.starts_with(c.status)) << c.name << ": " << got;
  }
}

TEST_F(ServerLimitsTest, RequestsBeyondTheInFlightCapAreRefusedAtOnce) {
  RawClient slow(server_->port());
  slow.Send("GET /slow HTTP/1.1\r\nHost: t\r\n\r\n");
  while (!slow_started_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(StatusOf("GET / HTTP/1.1\r\nHost: t\r\n\r\n").starts_with("HTTP/1.1 503"));
  release_slow_ = true;
  EXPECT_TRUE(slow.StatusLine().starts_with("HTTP/1.1 200"));
  EXPECT_TRUE(StatusOf("GET / HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n")
                  .starts_with("HTTP/1.1 200"));
}

TEST_F(ServerLimitsTest, AStalledRequestIsCutAfterTheReadTimeout) {
  RawClient client(server_->port());
  client.Send("GET / HTTP/1.1\r\nHost: t\r\n");  // headers never finish
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(client.ClosedSilently());
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::seconds(5));
}

class ServerConnectionCapTest : public ServerLimitsTest {
 protected:
  void SetUp() override {
    max_connections_ = 3;
    ServerLimitsTest::SetUp();
  }
};

// Beyond the cap a new connection is closed at once; the open ones are
// served as usual.
TEST_F(ServerConnectionCapTest, ConnectionsBeyondTheCapAreClosedAtOnce) {
  std::vector<std::unique_ptr<RawClient>> open;
  for (int i = 0; i < 3; ++i) open.push_back(std::make_unique<RawClient>(server_->port()));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // all three accepted
  RawClient extra(server_->port());
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(extra.ClosedSilently());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(800));
  open[0]->Send("GET / HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_TRUE(open[0]->StatusLine().starts_with("HTTP/1.1 200"));
}

}  // namespace
}  // namespace lv::http

namespace lv::http {
namespace {

// One request holds the gate's only place; the next waits with its body
// unread, the one after is refused at once, and the waiter is served when
// the place frees.
TEST_F(ServerLimitsTest, AGatedRouteLetsRequestsInOneByOne) {
  RawClient holder(server_->port());
  holder.Send(Post("/gated", 100));
  ASSERT_TRUE(Eventually([&] { return gated_seen_ == 1; }));

  RawClient waiter(server_->port());
  waiter.Send(Post("/gated", 200));
  ASSERT_TRUE(Eventually([&] { return gate_.waiting() == 1; }));
  EXPECT_EQ(gated_seen_, 1) << "the waiter is not handled while the place is taken";

  EXPECT_EQ(StatusOf(Post("/gated", 10)), "HTTP/1.1 503 Service Unavailable");

  release_gated_ = true;
  EXPECT_EQ(holder.StatusLine(), "HTTP/1.1 200 OK");
  EXPECT_EQ(waiter.StatusLine(), "HTTP/1.1 200 OK");
  EXPECT_TRUE(Eventually([&] { return gate_.in_use() == 0; }));
}

// A request that waits as long as a whole request may take is answered 503,
// and its place in line goes to nobody.
TEST_F(ServerLimitsTest, AWaitForTheGateEndsAfterTheReadTimeout) {
  RawClient holder(server_->port());
  holder.Send(Post("/gated", 100));
  ASSERT_TRUE(Eventually([&] { return gated_seen_ == 1; }));

  RawClient waiter(server_->port());
  waiter.Send(Post("/gated", 200));
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(waiter.StatusLine(), "HTTP/1.1 503 Service Unavailable");
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));

  release_gated_ = true;
  EXPECT_EQ(holder.StatusLine(), "HTTP/1.1 200 OK");
  EXPECT_TRUE(Eventually([&] { return gate_.in_use() == 0 && gate_.waiting() == 0; }));
  EXPECT_EQ(gated_seen_, 1);
}

// Headers that announce a large body but send none: what a client that
// wants to hold places sends.
std::string HeadersOnly(const std::string& path, const std::string& extra = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: t\r\n" + extra + "Content-Length: 4000\r\n\r\n";
}

TEST_F(ServerLimitsTest, RequestsTheGuardsRefuseNeverTakeAPlaceAtTheGate) {
  std::vector<std::unique_ptr<RawClient>> strangers;
  for (int i = 0; i < 20; ++i) {
    strangers.push_back(std::make_unique<RawClient>(server_->port()));
    strangers.back()->Send(HeadersOnly("/members/gated"));
  }
  // Refused on their headers, before a byte of the body.
  for (auto& c : strangers) EXPECT_EQ(c->StatusLine(), "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(gate_.in_use(), 0);
  EXPECT_EQ(gate_.waiting(), 0);
  // The route is found by its decoded path, guards included.
  EXPECT_EQ(StatusOf(HeadersOnly("/m%65mbers/gated")), "HTTP/1.1 401 Unauthorized");

  std::string member = "POST /members/gated HTTP/1.1\r\nHost: t\r\nX-Member: yes\r\n"
                       "Content-Length: 100\r\nConnection: close\r\n\r\n" +
                       std::string(100, 'x');
  EXPECT_EQ(StatusOf(member), "HTTP/1.1 200 OK");
  EXPECT_EQ(gated_seen_, 1);
}

TEST_F(ServerLimitsTest, APlaceHeldWithoutBodyBytesIsGivenUpSoon) {
  RawClient stalled(server_->port());
  stalled.Send(HeadersOnly("/members/gated", "X-Member: yes\r\n"));
  ASSERT_TRUE(Eventually([&] { return gate_.in_use() == 1; }));
  const auto held = std::chrono::steady_clock::now();
  ASSERT_TRUE(Eventually([&] { return gate_.in_use() == 0; }));
  // Well before the read timeout of a whole request (one second here).
  EXPECT_LT(std::chrono::steady_clock::now() - held, std::chrono::milliseconds(800));
  EXPECT_TRUE(stalled.ClosedSilently());
  EXPECT_EQ(gated_seen_, 0);
}

TEST_F(ServerLimitsTest, BodyLimitsFollowTheDecodedPath) {
  // Above the ordinary limit, within the upload route's.
  EXPECT_EQ(StatusOf(Post("/%75pload", 2000)), "HTTP/1.1 200 OK");
  EXPECT_EQ(StatusOf(Post("/sm%61ll", 2000)), "HTTP/1.1 413 Payload Too Large");
}

}  // namespace
}  // namespace lv::http
