// One loader per seeded table. Each streams its rows with COPY on the given
// connection (one statement, so one transaction per table) and draws from
// its own random stream derived from the seed, so every table is the same
// on every run with the same options.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace lv::bench {

// 2026-01-01T00:00:00+08:00: all times are spread backwards from here.
inline constexpr std::int64_t kBaseTime = 1767196800;

struct SeedOptions {
  std::uint64_t seed = 42;
  std::int64_t users = 10000;
  std::int64_t posts = 100000;
  std::string password = "Bench123!";
};

// What later tables need to know about earlier ones.
struct SeedState {
  std::string password_hash;               // shared by every user
  std::vector<std::int64_t> user_created;  // join time of user id-1, ascending
  std::vector<std::int64_t> leaf_categories;
  std::int64_t tag_count = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> post_tags;  // filled by LoadPosts
};

// Each returns the number of rows written.
[[nodiscard]] Result<std::int64_t> LoadUsers(PGconn* conn, const SeedOptions& opt, SeedState& st);
[[nodiscard]] Result<std::int64_t> LoadCategories(PGconn* conn, const SeedOptions& opt,
                                                  SeedState& st);
[[nodiscard]] Result<std::int64_t> LoadTags(PGconn* conn, const SeedOptions& opt, SeedState& st);
// Also decides each post's tags into st.post_tags.
[[nodiscard]] Result<std::int64_t> LoadPosts(PGconn* conn, const SeedOptions& opt, SeedState& st);
[[nodiscard]] Result<std::int64_t> LoadPostTags(PGconn* conn, SeedState& st);

}  // namespace lv::bench
