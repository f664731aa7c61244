/*
 * Stores each session as JSON under its own key, which Redis expires, plus a set per user naming
 * that user's session ids. Set writes both; Update rewrites just the session key. Per-user
 * operations start from the set through Members and then act on the session keys. An id can
 * outlast its session in the set, because the key expires by itself, so ListByUID skips ids
 * without a value.
 */
#include "session/redis_store.h"

#include "base/log.h"

namespace lv::session {

std::string SessionKey(const std::string& id) { return kSessionKeyPrefix + id; }
std::string UserSessionsKey(std::uint64_t uid) {
  return kUserSessionsKeyPrefix + std::to_string(uid);
}

std::vector<RedisCommand> SetSessionCommands(const Session& s, const std::string& json,
                                             std::chrono::nanoseconds timeout) {
  // The cast drops fractions: 90.9 s becomes 90, and 0.5 s becomes 0, which the next line raises
  // to 1.
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
  if (seconds < 1) seconds = 1;  // EX must be positive
  return {
      {"SET", SessionKey(s.ID), json, "EX", std::to_string(seconds)},
      {"SADD", UserSessionsKey(s.UserID), s.ID},
  };
}

RedisStore::RedisStore(RedisClient& client, SessionTimeouts timeouts)
    : client_(client), timeouts_(timeouts) {}

Result<std::optional<Session>> RedisStore::Get(const std::string& id) {
  auto reply = client_.Do({"GET", SessionKey(id)});
  if (!reply) return Fail("redis GET session", reply.error());
  // Nil covers both an id that was never stored and one whose key has expired.
  if (reply->IsNil()) return std::optional<Session>();
  auto s = DecodeSession(reply->str);
  if (!s) return Fail("redis 反序列化 session", s.error());
  return std::optional<Session>(std::move(*s));
}

Result<void> RedisStore::Set(const Session& s) {
  auto done = client_.Pipeline(SetSessionCommands(s, EncodeSession(s), timeouts_.For(s)));
  if (!done) return Fail("redis SET session", done.error());
  return {};
}

Result<bool> RedisStore::Update(const Session& s) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeouts_.For(s)).count();
  if (seconds < 1) seconds = 1;
  // XX: only an existing key is written, so a deleted session stays deleted.
  auto reply =
      client_.Do({"SET", SessionKey(s.ID), EncodeSession(s), "EX", std::to_string(seconds), "XX"});
  if (!reply) return Fail("redis SET XX session", reply.error());
  // Redis answers nil when XX prevented the write, so nil means the session no longer exists.
  return !reply->IsNil();
}

Result<void> RedisStore::Delete(const std::string& id) {
  // The session is read first because its UserID names the set to remove the id from. A value that
  // can't be decoded skips that step but is still deleted.
  auto reply = client_.Do({"GET", SessionKey(id)});
  if (!reply) return Fail("redis GET session for delete", reply.error());
  if (reply->IsNil()) return {};
  if (auto s = DecodeSession(reply->str)) {
    // A failure here is only logged: deleting the session key is what ends the session, and a
    // leftover id in the set is skipped by ListByUID.
    if (auto rem = client_.Do({"SREM", UserSessionsKey(s->UserID), id}); !rem) {
      log::Printf("[RedisStore] Delete: SRem failed sid={} uid={} err={}", log::Redacted(id),
                  s->UserID, rem.error().message());
    }
  }
  auto del = client_.Do({"DEL", SessionKey(id)});
  if (!del) return Fail(del.error());
  return {};
}

Result<std::vector<std::string>> RedisStore::Members(std::uint64_t uid) {
  auto reply = client_.Do({"SMEMBERS", UserSessionsKey(uid)});
  if (!reply) return Fail("redis SMEMBERS user_sessions", reply.error());
  std::vector<std::string> ids;
  for (const auto& e : reply->elements) ids.push_back(e.str);
  return ids;
}

Result<void> RedisStore::DeleteByUID(std::uint64_t uid) {
  auto ids = Members(uid);
  if (!ids) return Fail(ids.error());
  // DEL needs at least one key, so an empty set must return before the command is built.
  if (ids->empty()) return {};
  RedisCommand del = {"DEL"};
  for (const auto& id : *ids) del.push_back(SessionKey(id));
  auto done = client_.Pipeline({del, {"DEL", UserSessionsKey(uid)}});
  if (!done) return Fail("redis DeleteByUID", done.error());
  log::Printf("[RedisStore] DeleteByUID uid={} count={}", uid, ids->size());
  return {};
}

Result<void> RedisStore::DeleteByUIDExclude(std::uint64_t uid, const std::string& keep) {
  auto ids = Members(uid);
  if (!ids) return Fail(ids.error());
  std::vector<std::string> remove;
  std::size_t kept = 0;
  for (const auto& id : *ids) {
    if (id == keep) {
      ++kept;
    } else {
      remove.push_back(id);
    }
  }
  // Also avoids sending a DEL without keys, which Redis rejects.
  if (remove.empty()) return {};
  std::vector<RedisCommand> cmds;
  RedisCommand del = {"DEL"};
  for (const auto& id : remove) del.push_back(SessionKey(id));
  cmds.push_back(std::move(del));
  // Ids are removed one by one instead of dropping the set, so `keep` and ids added since Members
  // ran stay listed. With members a, b, c and keep b, the pipeline holds one DEL for a and c, then
  // two SREMs.
  for (const auto& id : remove) cmds.push_back({"SREM", UserSessionsKey(uid), id});
  auto done = client_.Pipeline(cmds);
  if (!done) return Fail("redis DeleteByUIDExclude", done.error());
  log::Printf("[RedisStore] DeleteByUIDExclude uid={} removed={} kept={}", uid, remove.size(),
              kept);
  return {};
}

Result<std::vector<Session>> RedisStore::ListByUID(std::uint64_t uid) {
  auto ids = Members(uid);
  if (!ids) return Fail(ids.error());
  std::vector<Session> out;
  if (ids->empty()) return out;
  RedisCommand mget = {"MGET"};
  for (const auto& id : *ids) mget.push_back(SessionKey(id));
  auto reply = client_.Do(mget);
  if (!reply) return Fail("redis MGET sessions", reply.error());
  // MGET answers one element per key, nil for an expired session. Those are skipped, and so is a
  // value that can't be decoded, so one bad entry doesn't fail the list; Get returns an error for
  // such a value.
  for (const auto& e : reply->elements) {
    if (e.type != RedisReply::Type::kString) continue;
    if (auto s = DecodeSession(e.str)) out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace lv::session
