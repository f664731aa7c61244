#include "features/search/search_repo.h"

#include "db/querier.h"
#include "db/row_scan.h"
#include "db/sql_values.h"
#include "fts/analyzer.h"

namespace lv::search {

namespace {

// The newest matching posts a visitor may see, each with its rank. Title
// terms weigh 1.0 and body terms 0.1 (ts_rank's defaults for weights A and
// D). The statement is planned for its actual query (see Find), so the
// planner can choose between walking the newest posts (common terms) and
// the GIN index (rare ones).
#define LV_VISIBLE_MATCHES                                                \
  " FROM posts WHERE search_vector @@ $1::tsquery AND deleted_at IS NULL" \
  "  AND status = 'approved' AND visibility = 'public'"                   \
  "  AND (scheduled_at IS NULL OR scheduled_at <= NOW()) ORDER BY id DESC LIMIT $2"

constexpr const char* kFindSql =
    "WITH hits AS MATERIALIZED ("
    "  SELECT id, created_at, ts_rank(search_vector, $1::tsquery) AS rank" LV_VISIBLE_MATCHES
    ")"
    " SELECT p.id, p.title, COALESCE(p.body, ''), p.user_id, COALESCE(u.username, ''), "
    "  (EXTRACT(EPOCH FROM p.created_at) * 1000000)::bigint,"
    "  COALESCE(p.likes_count, 0), COALESCE(p.comments_count, 0), COALESCE(p.views_count, 0),"
    "  (SELECT count(*) FROM hits)"
    " FROM hits h JOIN posts p ON p.id = h.id LEFT JOIN users u ON u.id = p.user_id"
    // A year of age costs a tenth of a post's rank: relevance first, and the
    // newer of two equal matches first.
    " ORDER BY h.rank / (1 + EXTRACT(EPOCH FROM NOW() - h.created_at) / 315360000.0) DESC,"
    "  h.id DESC"
    " LIMIT $3 OFFSET $4";

constexpr const char* kCountSql = "SELECT count(*) FROM (SELECT 1" LV_VISIBLE_MATCHES ") hits";

#undef LV_VISIBLE_MATCHES

}  // namespace

Result<SearchHits> SearchRepo::Find(const std::string& tsquery, int candidates, std::int64_t offset,
                                    int limit) {
  SearchHits hits;
  const int counted = candidates + 1;  // one more tells whether there are more
  Result<void> done = db_.Transaction([&](db::Querier& tx) -> Result<void> {
    // Statements are prepared and reused per connection; a plan made for
    // one query's terms would be wrong for another's, so this one is
    // planned for every execution.
    if (auto set = tx.Exec("SET LOCAL plan_cache_mode = force_custom_plan"); !set) {
      return Fail(set.error());
    }
    auto rows = tx.Exec(kFindSql, db::Args(tsquery, counted, limit, offset));
    if (!rows) return Fail(rows.error());
    std::int64_t total = 0;
    for (const auto& r : *rows) {
      SearchRow row;
      row.id = r[0].as<std::int64_t>();
      row.title = r[1].as<std::string>();
      row.body = r[2].as<std::string>();
      row.user_id = r[3].is_null() ? 0 : r[3].as<std::int64_t>();
      row.author_name = r[4].as<std::string>();
      row.created_at = db::FromMicros(r[5]);
      row.likes_count = r[6].as<std::int64_t>();
      row.comments_count = r[7].as<std::int64_t>();
      row.views_count = r[8].as<std::int64_t>();
      total = r[9].as<std::int64_t>();
      hits.rows.push_back(std::move(row));
    }
    if (hits.rows.empty() && offset > 0) {
      // Past the last page: the count still tells the pager where it ends.
      auto count = tx.ExecOne(kCountSql, db::Args(tsquery, counted));
      if (!count) return Fail(count.error());
      total = (*count)[0].as<std::int64_t>();
    }
    hits.capped = total > candidates;
    hits.matches = hits.capped ? candidates : total;
    return {};
  });
  if (!done) return Fail(done.error());
  return hits;
}

Result<SearchRepo::Backfilled> SearchRepo::BackfillBatch(std::int64_t after, int batch) {
  Backfilled done_rows{after, 0};
  Result<void> done = db_.Transaction([&](db::Querier& tx) -> Result<void> {
    auto rows = tx.Exec(
        "SELECT id, title, COALESCE(body, '') FROM posts WHERE id > $1 AND search_vector IS NULL "
        "ORDER BY id LIMIT $2 FOR UPDATE SKIP LOCKED",
        db::Args(after, batch));
    if (!rows) return Fail(rows.error());
    if (rows->empty()) return {};
    std::vector<std::int64_t> ids;
    std::vector<std::string> vectors;
    for (const auto& r : *rows) {
      ids.push_back(r[0].as<std::int64_t>());
      vectors.push_back(fts::DocumentVector(r[1].as<std::string>(), r[2].as<std::string>()));
    }
    auto updated = tx.Exec(
        "UPDATE posts AS p SET search_vector = v.terms::tsvector "
        "FROM unnest($1::bigint[], $2::text[]) AS v(id, terms) WHERE p.id = v.id",
        db::Args(db::BigintArray(ids), db::TextArray(vectors)));
    if (!updated) return Fail(updated.error());
    done_rows = {ids.back(), static_cast<int>(ids.size())};
    return {};
  });
  if (!done) return Fail(done.error());
  return done_rows;
}

}  // namespace lv::search
