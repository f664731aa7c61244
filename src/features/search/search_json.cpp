/*
 * Turns search results into JSON in two shapes that share their common fields: one for the HTML
 * template, one for the API. The API's page is built from the per-result form and returned as
 * finished text.
 */
#include "features/search/search_json.h"

#include <absl/time/time.h>

#include "base/local_time.h"
#include "base/time_format.h"

namespace lv::search {

using nlohmann::json;

namespace {

// Text and hit flag stay separate, so whoever renders the parts can mark the matches without
// markup inside the strings.
json PartsJson(const std::vector<fts::Part>& parts) {
  json out = json::array();
  for (const fts::Part& p : parts) out.push_back({{"text", p.text}, {"hit", p.hit}});
  return out;
}

}  // namespace

json ResultJson(const SearchResult& r, bool for_page) {
  json j = {{"id", r.id},
            {"url", "/posts/" + std::to_string(r.id)},
            {"title_parts", PartsJson(r.title)},
            {"snippet_parts", PartsJson(r.snippet)},
            {"user_id", r.user_id},
            {"author_name", r.author_name},
            {"likes_count", r.likes_count},
            {"comments_count", r.comments_count},
            {"views_count", r.views_count}};
  if (for_page) {
    j["created_at"] = absl::FormatTime("%Y-%m-%d", absl::FromChrono(r.created_at), LocalZone());
  } else {
    std::string title;
    // Joining all parts, hits or not, gives the title without its highlighting.
    for (const fts::Part& p : r.title) title += p.text;
    j["title"] = title;
    j["created_at"] = FormatRFC3339(r.created_at);
  }
  return j;
}

std::string ApiData(const SearchPage& page) {
  json items = json::array();
  for (const auto& r : page.results) items.push_back(ResultJson(r, false));
  json data = {{"items", std::move(items)},   {"total", page.total},
               {"capped", page.capped},       {"page", page.page},
               {"page_size", page.page_size}, {"total_pages", page.total_pages}};
  // Compact output. Invalid UTF-8 in stored text becomes the replacement character; the library's
  // default handler would throw.
  return data.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace lv::search
