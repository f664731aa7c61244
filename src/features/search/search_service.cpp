/*
 * Checks a query, analyses it and returns a page of highlighted results, from the cache where
 * possible. The cache key is built from the analysed query, page and page size, and a miss runs
 * the repository search and prepares titles, snippets and the API's JSON once. Callers share the
 * finished page as a pointer to const, so none of them can alter what the others read.
 */
#include "features/search/search_service.h"

#include "common/paging.h"
#include "common/text_util.h"
#include "features/posts/excerpt.h"
#include "features/search/search_json.h"
#include "fts/query.h"

namespace lv::search {

const Error ErrQueryEmpty("请输入搜索关键词");
const Error ErrQueryTooLong("搜索词过长，最多 100 个字");
const Error ErrQueryInvalid("搜索词包含无法识别的字符");

namespace {

// Results kept per query and page.
constexpr std::size_t kCachedPages = 2000;

bool HasControlCharacter(std::string_view text) {
  // Read as unsigned: bytes of multi-byte UTF-8 characters are 0x80 or above and would count as
  // negative, below 0x20, where char is signed.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

Result<std::string> CheckQuery(std::string_view text) {
  // A shorter copy means invalid bytes were dropped, so the text is refused instead of being
  // silently changed.
  if (common::DropInvalidUTF8(text).size() != text.size()) return Fail(ErrQueryInvalid);
  std::string_view trimmed = common::TrimSpace(text);
  if (trimmed.empty()) return Fail(ErrQueryEmpty);
  if (HasControlCharacter(trimmed)) return Fail(ErrQueryInvalid);
  // Counts code points, not bytes: a Chinese character of three bytes counts as one.
  if (common::CodePointCount(trimmed) > kMaxQueryChars) return Fail(ErrQueryTooLong);
  return std::string(trimmed);
}

SearchService::SearchService(SearchRepo& repo, const Clock& clock, std::chrono::seconds cache_ttl)
    : repo_(repo), cache_(cache_ttl, kCachedPages, clock) {}

Result<std::shared_ptr<const SearchPage>> SearchService::Search(std::string_view text,
                                                                std::int64_t page,
                                                                std::int64_t page_size) {
  auto checked = CheckQuery(text);
  if (!checked) return Fail(checked.error());
  // Clamped before the key is built, so page 0 and page -3 share the entry of page 1.
  page = page < 1 ? 1 : page;
  page_size = common::EffectivePageSize(page_size);
  fts::Query query = fts::ParseQuery(*checked);
  if (query.tsquery.empty()) {
    // Only punctuation or symbols: nothing can match.
    auto empty = std::make_shared<SearchPage>();
    // Answered without the database or the cache; the total and the result list keep their empty
    // defaults.
    empty->page = page;
    empty->page_size = page_size;
    empty->api_data = ApiData(*empty);
    return std::shared_ptr<const SearchPage>(std::move(empty));
  }
  // Texts that analyse alike (case, width, punctuation) share their results.
  std::string key = query.tsquery + "\n" + std::to_string(page) + "\n" + std::to_string(page_size);
  // The runs are not in the key, so on a hit the highlights are those of the text that loaded the
  // page first.
  return cache_.GetOrLoad(key, [&] { return Load(query.tsquery, query.runs, page, page_size); });
}

Result<std::shared_ptr<const SearchPage>> SearchService::Load(const std::string& tsquery,
                                                              const std::vector<fts::Run>& runs,
                                                              std::int64_t page,
                                                              std::int64_t page_size) {
  auto result = std::make_shared<SearchPage>();
  result->page = page;
  result->page_size = page_size;
  const std::int64_t offset = common::PageOffset(page, page_size);
  // Past the ranked matches only the count is read.
  const int limit = offset >= kMaxCandidates ? 0 : static_cast<int>(page_size);
  // With limit 0 no rows come back, and because the offset is above 0 Find then runs its count
  // query, so the pager still learns the total.
  auto hits = repo_.Find(tsquery, kMaxCandidates, offset, limit);
  if (!hits) return Fail("搜索失败", hits.error());
  // At most kMaxCandidates; when more posts match, capped is set and the page count covers only
  // the ranked ones.
  result->total = hits->matches;
  result->capped = hits->capped;
  for (const SearchRow& row : hits->rows) {
    SearchResult r;
    r.id = row.id;
    r.title = fts::Highlight(row.title, runs);
    // The snippet is cut from the body's plain text, the title is highlighted as stored.
    r.snippet = fts::Snippet(posts::PlainText(row.body), runs, kSnippetChars);
    r.user_id = row.user_id;
    r.author_name = row.author_name;
    r.created_at = row.created_at;
    r.likes_count = row.likes_count;
    r.comments_count = row.comments_count;
    r.views_count = row.views_count;
    result->results.push_back(std::move(r));
  }
  result->total_pages = common::TotalPages(result->total, page_size);
  // Must come last: it serialises the fields as they stand, including the results and total_pages
  // set just above.
  result->api_data = ApiData(*result);
  return std::shared_ptr<const SearchPage>(std::move(result));
}

}  // namespace lv::search
