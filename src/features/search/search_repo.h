// Full-text reads over the posts' search terms, and the back-fill that
// writes the terms of rows stored before search existed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"

namespace lv::db {
class Querier;
}

namespace lv::search {

struct SearchRow {
  std::int64_t id = 0;
  std::string title;
  std::string body;
  std::int64_t user_id = 0;
  std::string author_name;
  TimePoint created_at;
  std::int64_t likes_count = 0;
  std::int64_t comments_count = 0;
  std::int64_t views_count = 0;
};

struct SearchHits {
  std::vector<SearchRow> rows;  // the page asked for, best first
  std::int64_t matches = 0;     // candidates counted, at most `candidates`
  bool capped = false;          // more posts match than were counted
};

class SearchRepo {
 public:
  explicit SearchRepo(db::Querier& db) : db_(db) {}

  // The posts a visitor may see (approved, public, due, not deleted) that
  // match `tsquery`. A very common term can match most of the site: the
  // newest `candidates` matches are ranked (relevance, title above body,
  // gently lowered with age) and rows [offset, offset + limit) of that
  // order returned, so the work per search stays bounded.
  [[nodiscard]] Result<SearchHits> Find(const std::string& tsquery, int candidates,
                                        std::int64_t offset, int limit);

  // Writes the terms of up to `batch` rows without them, with ids above
  // `after`, in one short transaction (rows another process is filling are
  // skipped). Rows 0 when none was left.
  struct Backfilled {
    std::int64_t last_id = 0;
    int rows = 0;
  };
  [[nodiscard]] Result<Backfilled> BackfillBatch(std::int64_t after, int batch);

 private:
  db::Querier& db_;
};

}  // namespace lv::search
