#include "session/redis_client.h"

#include <hiredis/hiredis.h>
#include <poll.h>
#include <sys/time.h>

#include <condition_variable>
#include <mutex>

namespace lv::session {
namespace {

struct ContextDeleter {
  void operator()(redisContext* c) const { redisFree(c); }
};
using ContextPtr = std::unique_ptr<redisContext, ContextDeleter>;

struct ReplyDeleter {
  void operator()(redisReply* r) const { freeReplyObject(r); }
};
using ReplyPtr = std::unique_ptr<redisReply, ReplyDeleter>;

timeval ToTimeval(std::chrono::milliseconds d) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(d.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((d.count() % 1000) * 1000);
  return tv;
}

RedisReply Convert(const redisReply* r) {
  RedisReply out;
  switch (r->type) {
    case REDIS_REPLY_STRING:
      out.type = RedisReply::Type::kString;
      out.str.assign(r->str, r->len);
      break;
    case REDIS_REPLY_STATUS:
      out.type = RedisReply::Type::kStatus;
      out.str.assign(r->str, r->len);
      break;
    case REDIS_REPLY_INTEGER:
      out.type = RedisReply::Type::kInteger;
      out.integer = r->integer;
      break;
    case REDIS_REPLY_ARRAY:
      out.type = RedisReply::Type::kArray;
      for (size_t i = 0; i < r->elements; ++i) out.elements.push_back(Convert(r->element[i]));
      break;
    default:
      out.type = RedisReply::Type::kNil;
  }
  return out;
}

// Appends one command to the connection's output buffer.
void Append(redisContext* c, const RedisCommand& cmd) {
  std::vector<const char*> argv;
  std::vector<size_t> lens;
  for (const auto& a : cmd) {
    argv.push_back(a.data());
    lens.push_back(a.size());
  }
  redisAppendCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data());
}

}  // namespace

struct RedisClient::Pool {
  std::mutex mu;
  std::condition_variable freed;
  std::vector<ContextPtr> idle;  // guarded by mu
  int open = 0;                  // guarded by mu
};

RedisClient::RedisClient(RedisOptions options)
    : options_(std::move(options)), pool_(std::make_unique<Pool>()) {}

RedisClient::~RedisClient() = default;

std::string RedisClient::Addr() const { return options_.host + ":" + options_.port; }

namespace {

// Opens, authenticates and selects the database.
Result<ContextPtr> Dial(const RedisOptions& o, std::chrono::milliseconds dial,
                        std::chrono::milliseconds io) {
  int port = 0;
  try {
    port = std::stoi(o.port);
  } catch (const std::exception&) {
    return Fail("invalid redis port " + o.port);
  }
  ContextPtr c(redisConnectWithTimeout(o.host.c_str(), port, ToTimeval(dial)));
  if (!c) return Fail("redis: cannot allocate context");
  if (c->err) return Fail(std::string("dial tcp ") + o.host + ":" + o.port + ": " + c->errstr);
  redisSetTimeout(c.get(), ToTimeval(io));
  auto check = [&](const RedisCommand& cmd) -> Result<void> {
    Append(c.get(), cmd);
    void* raw = nullptr;
    if (redisGetReply(c.get(), &raw) != REDIS_OK) return Fail(std::string(c->errstr));
    ReplyPtr reply(static_cast<redisReply*>(raw));
    if (reply->type == REDIS_REPLY_ERROR) return Fail(std::string(reply->str, reply->len));
    return {};
  };
  if (!o.password.empty()) {
    if (auto ok = check({"AUTH", o.password}); !ok) return Fail(ok.error());
  }
  if (o.db != 0) {
    if (auto ok = check({"SELECT", std::to_string(o.db)}); !ok) return Fail(ok.error());
  }
  return c;
}

// An idle pooled connection can be reused only while nothing is waiting
// to be read on it: Redis sends nothing unasked, so readable means the
// server closed it (a restart leaves every pooled connection like that) or
// the stream is out of step. Without this check the first commands after a
// Redis restart fail on dead connections, one retry is not enough when
// several are pooled, and the fallback store drops to memory for nothing.
bool Reusable(const redisContext* c) {
  pollfd pfd{};
  pfd.fd = c->fd;
  pfd.events = POLLIN;
  return ::poll(&pfd, 1, 0) == 0;
}

// Sends the commands and reads every reply; `broken` tells whether the
// connection must be dropped.
Result<std::vector<RedisReply>> Exchange(redisContext* c, const std::vector<RedisCommand>& cmds,
                                         bool* broken) {
  for (const auto& cmd : cmds) Append(c, cmd);
  std::vector<RedisReply> replies;
  std::string first_error;
  for (size_t i = 0; i < cmds.size(); ++i) {
    void* raw = nullptr;
    if (redisGetReply(c, &raw) != REDIS_OK) {
      *broken = true;
      return Fail(c->errstr[0] ? std::string(c->errstr) : std::string("redis: connection lost"));
    }
    ReplyPtr reply(static_cast<redisReply*>(raw));
    if (reply->type == REDIS_REPLY_ERROR && first_error.empty()) {
      first_error.assign(reply->str, reply->len);
    }
    replies.push_back(Convert(reply.get()));
  }
  if (!first_error.empty()) return Fail(first_error);
  return replies;
}

}  // namespace

Result<std::vector<RedisReply>> RedisClient::Run(const std::vector<RedisCommand>& cmds,
                                                 int retries) {
  Pool& p = *pool_;
  ContextPtr conn;
  {
    std::unique_lock lock(p.mu);
    auto wait = options_.io_timeout + std::chrono::seconds(1);
    if (!p.freed.wait_for(lock, wait,
                          [&] { return !p.idle.empty() || p.open < options_.pool_size; })) {
      return Fail("redis: connection pool timeout");
    }
    while (!p.idle.empty() && !conn) {
      ContextPtr c = std::move(p.idle.back());
      p.idle.pop_back();
      if (Reusable(c.get())) {
        conn = std::move(c);
      } else {
        --p.open;  // closed by the server meanwhile (restart, idle timeout)
      }
    }
    if (!conn) ++p.open;
  }
  auto give_back = [&](ContextPtr c) {
    std::lock_guard lock(p.mu);
    if (c) {
      p.idle.push_back(std::move(c));
    } else {
      --p.open;
    }
    p.freed.notify_one();
  };

  if (!conn) {
    auto dialed = Dial(options_, options_.dial_timeout, options_.io_timeout);
    if (!dialed) {
      give_back(nullptr);
      if (retries > 0) return Run(cmds, retries - 1);
      return Fail(dialed.error());
    }
    conn = std::move(*dialed);
  }
  bool broken = false;
  auto result = Exchange(conn.get(), cmds, &broken);
  give_back(broken ? nullptr : std::move(conn));
  if (!result && broken && retries > 0) return Run(cmds, retries - 1);
  return result;
}

Result<RedisReply> RedisClient::Do(const RedisCommand& args) {
  auto replies = Run({args}, options_.max_retries);
  if (!replies) return Fail(replies.error());
  return std::move(replies->front());
}

Result<std::vector<RedisReply>> RedisClient::Pipeline(const std::vector<RedisCommand>& cmds) {
  if (cmds.empty()) return std::vector<RedisReply>{};
  return Run(cmds, options_.max_retries);
}

Result<void> RedisClient::Ping(std::chrono::milliseconds deadline) {
  // A dedicated short-lived connection: the probe must not wait behind busy
  // pooled connections, and must give up within its deadline.
  auto half = deadline / 2;
  auto c = Dial(options_, half, half);
  if (!c) return Fail(c.error());
  bool broken = false;
  auto reply = Exchange(c->get(), {{"PING"}}, &broken);
  if (!reply) return Fail(reply.error());
  return {};
}

}  // namespace lv::session
