// bench_seed: fills a database with a large, reproducible data set for the
// load benchmarks.
//
//   bench_seed --dsn "<libpq keyword DSN>" [--seed 42] [--users 10000]
//              [--posts 100000] [--password Bench123!]
//
// Migrates the schema, empties the seeded tables, streams users, categories,
// tags, posts and post tags with COPY, then analyses the tables and moves
// every id sequence past the loaded rows so the server can insert. The same
// options give the same rows, byte for byte. Every member shares one bcrypt
// hash of --password, so a benchmark can log in as anyone.
#include "db/seed.h"

#include <crypt.h>
#include <fmt/core.h>
#include <libpq-fe.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/log.h"
#include "db/migrate.h"
#include "db/pool.h"
#include "db/schema.h"
#include "loaders.h"
#include "rng.h"

namespace lv::bench {
namespace {

constexpr int kBcryptCost = 10;
constexpr std::uint64_t kSaltStream = 100;

// Tables emptied before loading. The read logs go too: they refer to posts.
constexpr char kTruncate[] =
    "TRUNCATE users, posts, tags, post_tags, categories, post_read_logs, post_guest_read_logs "
    "RESTART IDENTITY";
constexpr const char* kSerialTables[] = {"users",      "posts",          "tags",
                                         "categories", "post_read_logs", "post_guest_read_logs"};

constexpr char kUsage[] =
    "usage: bench_seed --dsn \"<libpq keyword DSN>\" [--seed 42] [--users 10000] "
    "[--posts 100000] [--password Bench123!]";

std::optional<std::int64_t> ParseCount(std::string_view text, std::int64_t lo, std::int64_t hi) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
    return std::nullopt;
  return v;
}

struct Args {
  std::string dsn;
  SeedOptions seed;
};

Result<Args> ParseArgs(int argc, char** argv) {
  Args args;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (flag == "--help" || flag == "-h") return Fail(kUsage);
    if (i + 1 >= argc) return Fail(fmt::format("{} needs a value\n{}", flag, kUsage));
    std::string_view value = argv[++i];
    if (flag == "--dsn") {
      args.dsn = value;
    } else if (flag == "--password") {
      // bcrypt reads 72 bytes at most; a longer password would log in with
      // any suffix, which a benchmark should not rely on silently.
      if (value.empty() || value.size() > 72) return Fail("--password must be 1 to 72 bytes");
      args.seed.password = value;
    } else if (flag == "--seed") {
      auto v = ParseCount(value, 0, INT64_MAX);
      if (!v) return Fail("--seed must be a non-negative integer");
      args.seed.seed = static_cast<std::uint64_t>(*v);
    } else if (flag == "--users") {
      // Users 1-3 are the owner and two admins.
      auto v = ParseCount(value, 3, 10'000'000);
      if (!v) return Fail("--users must be an integer from 3 to 10000000");
      args.seed.users = *v;
    } else if (flag == "--posts") {
      auto v = ParseCount(value, 0, 10'000'000);
      if (!v) return Fail("--posts must be an integer from 0 to 10000000");
      args.seed.posts = *v;
    } else {
      return Fail(fmt::format("unknown option {}\n{}", flag, kUsage));
    }
  }
  if (args.dsn.empty()) return Fail(fmt::format("--dsn is required\n{}", kUsage));
  return args;
}

// One bcrypt hash for everyone. The salt comes from the seed, so the hash,
// like every other column, is the same on each run.
Result<std::string> HashPassword(const std::string& password, std::uint64_t seed) {
  Rng rng(StreamSeed(seed, kSaltStream));
  unsigned char salt_bytes[16];
  for (auto& b : salt_bytes) b = static_cast<unsigned char>(rng.Next());
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$2b$", kBcryptCost, reinterpret_cast<const char*>(salt_bytes),
                        sizeof salt_bytes, setting, sizeof setting)) {
    return Fail("crypt_gensalt_rn failed");
  }
  auto data = std::make_unique<crypt_data>();  // 32 KiB: not on the stack
  const char* hash = crypt_rn(password.c_str(), setting, data.get(), sizeof *data);
  if (!hash || hash[0] == '*') return Fail("crypt_rn failed");
  return std::string(hash);
}

// Schema and start-up rows through the server's own code, as it starts.
Result<void> PrepareSchema(const std::string& dsn) {
  auto pool = db::Pool::Open(dsn, db::PoolOptions{.size = 1});
  if (!pool) return Fail("connect", pool.error());
  if (auto ok = db::Migrate(**pool, db::Tables()); !ok) return Fail("migrate", ok.error());
  if (auto ok = db::SeedCommunityFund(**pool); !ok) return Fail("community fund", ok.error());
  std::string statement;
  if (auto ok = db::EnsureEmailIndexes(**pool, &statement); !ok) {
    return Fail("email indexes (" + statement + ")", ok.error());
  }
  return {};
}

using Conn = std::unique_ptr<PGconn, decltype(&PQfinish)>;

Result<void> Exec(PGconn* conn, const std::string& sql) {
  PGresult* res = PQexec(conn, sql.c_str());
  ExecStatusType status = PQresultStatus(res);
  std::string err = PQresultErrorMessage(res);
  PQclear(res);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) return Fail(sql + ": " + err);
  return {};
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs one step and prints its summary line.
Result<void> Step(std::string_view name, const std::function<Result<std::int64_t>()>& fn) {
  auto start = std::chrono::steady_clock::now();
  auto rows = fn();
  if (!rows) return Fail(std::string(name), rows.error());
  fmt::print("{:<12} {:>9} rows {:>8.2f} s\n", name, *rows, Since(start));
  std::fflush(stdout);
  return {};
}

Result<void> Run(const Args& args) {
  auto total_start = std::chrono::steady_clock::now();
  Conn conn(PQconnectdb(args.dsn.c_str()), &PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    return Fail(std::string("connect: ") + PQerrorMessage(conn.get()));
  }
  PGconn* c = conn.get();
  // A load needs no durability per statement; each COPY commits once.
  if (auto ok = Exec(c, "SET synchronous_commit = off"); !ok) return ok;

  SeedState state;
  auto statement = [c](const char* sql) {
    return [c, sql]() -> Result<std::int64_t> {
      if (auto ok = Exec(c, sql); !ok) return Fail(ok.error());
      return 0;
    };
  };
  const std::pair<const char*, std::function<Result<std::int64_t>()>> steps[] = {
      {"hash",
       [&]() -> Result<std::int64_t> {
         auto hash = HashPassword(args.seed.password, args.seed.seed);
         if (!hash) return Fail(hash.error());
         state.password_hash = *hash;
         return 1;
       }},
      {"migrate",
       [&]() -> Result<std::int64_t> {
         if (auto ok = PrepareSchema(args.dsn); !ok) return Fail(ok.error());
         return 0;
       }},
      {"truncate", statement(kTruncate)},
      {"users", [&] { return LoadUsers(c, args.seed, state); }},
      {"categories", [&] { return LoadCategories(c, args.seed, state); }},
      {"tags", [&] { return LoadTags(c, args.seed, state); }},
      {"posts", [&] { return LoadPosts(c, args.seed, state); }},
      {"post_tags", [&] { return LoadPostTags(c, state); }},
      // VACUUM sets the visibility map as autovacuum would on a live site,
      // so index-only scans work from the first request.
      {"vacuum", statement("VACUUM ANALYZE users, posts, tags, post_tags, categories")},
      {"sequences",
       [&]() -> Result<std::int64_t> {
         // An empty table's sequence starts again at 1; otherwise the next id
         // follows the largest loaded one.
         for (const char* table : kSerialTables) {
           auto ok = Exec(c, fmt::format("SELECT setval(pg_get_serial_sequence('{0}', 'id'), "
                                         "COALESCE(MAX(id), 1), MAX(id) IS NOT NULL) FROM {0}",
                                         table));
           if (!ok) return Fail(ok.error());
         }
         return static_cast<std::int64_t>(std::size(kSerialTables));
       }},
  };
  for (const auto& [name, fn] : steps) {
    if (auto ok = Step(name, fn); !ok) return ok;
  }
  fmt::print("{:<12} {:>9}      {:>8.2f} s\n", "total", "", Since(total_start));
  return {};
}

}  // namespace
}  // namespace lv::bench

int main(int argc, char** argv) {
  auto args = lv::bench::ParseArgs(argc, argv);
  if (!args) {
    fmt::print(stderr, "{}\n", args.error().message());
    return 2;
  }
  if (auto ok = lv::bench::Run(*args); !ok) lv::log::Fatalf("bench_seed: {}", ok.error().message());
  return 0;
}
