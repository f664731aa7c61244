// Searching the posts: the reader's text checked and analysed, the matches
// read (see SearchRepo) and each result given a highlighted title and a
// snippet of its body around the first match. Results are kept briefly by
// query and page; any change of the public list clears them.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "cache/keyed_cache.h"
#include "features/search/search_repo.h"
#include "fts/snippet.h"

namespace lv::search {

// "请输入搜索关键词"
extern const Error ErrQueryEmpty;
// "搜索词过长，最多 100 个字"
extern const Error ErrQueryTooLong;
// "搜索词包含无法识别的字符"
extern const Error ErrQueryInvalid;

// The longest query, in characters.
inline constexpr std::size_t kMaxQueryChars = 100;
// Matches ranked per query; pages past them are empty.
inline constexpr int kMaxCandidates = 500;
// Snippet length, in characters.
inline constexpr std::size_t kSnippetChars = 120;

struct SearchResult {
  std::int64_t id = 0;
  std::vector<fts::Part> title;
  std::vector<fts::Part> snippet;
  std::int64_t user_id = 0;
  std::string author_name;
  TimePoint created_at;
  std::int64_t likes_count = 0;
  std::int64_t comments_count = 0;
  std::int64_t views_count = 0;
};

struct SearchPage {
  std::vector<SearchResult> results;
  std::int64_t total = 0;  // matches counted, at most kMaxCandidates
  bool capped = false;     // more posts match than were counted
  std::int64_t page = 1;
  std::int64_t page_size = 20;
  std::int64_t total_pages = 0;
  std::string api_data;  // the API's data, serialized once when loaded
};

class SearchService {
 public:
  SearchService(SearchRepo& repo, const Clock& clock, std::chrono::seconds cache_ttl);

  // `text` is the reader's query as typed; it is trimmed, then refused when
  // empty, longer than kMaxQueryChars, not UTF-8 or holding control
  // characters. A query with no searchable term (only punctuation) finds
  // nothing. Paging follows the project's rule.
  [[nodiscard]] Result<std::shared_ptr<const SearchPage>> Search(std::string_view text,
                                                                 std::int64_t page,
                                                                 std::int64_t page_size);

  // Drops every kept result (a post was published, changed or removed).
  void Forget() { cache_.Clear(); }
  cache::CacheStats CacheStats() const { return cache_.Stats(); }

 private:
  Result<std::shared_ptr<const SearchPage>> Load(const std::string& tsquery,
                                                 const std::vector<fts::Run>& runs,
                                                 std::int64_t page, std::int64_t page_size);

  SearchRepo& repo_;
  cache::KeyedCache<SearchPage> cache_;
};

// The trimmed query, or why it is refused (the checks of Search).
[[nodiscard]] Result<std::string> CheckQuery(std::string_view text);

}  // namespace lv::search
