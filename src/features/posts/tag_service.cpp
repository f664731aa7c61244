/*
 * Turns an author's comma-separated tag string into stored tags and reads back the posts of one
 * tag. A tag is identified by its slug, not its spelling, so the slug rules decide which names
 * share a tag. Saving checks the limits of the whole string first, then resolves the pieces to
 * ids, and only then replaces the post's links. Store errors are passed on under a message for the
 * failed step.
 */
#include "features/posts/tag_service.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <unordered_set>

#include "common/paging.h"
#include "common/text_util.h"
#include "features/posts/post_errors.h"
#include "features/posts/tag_repo.h"

namespace lv::posts {
namespace {

// Everything a slug does not keep. CJK scripts are kept so that Chinese
// (and Japanese, Korean) tags get slugs of their own and pages that can be
// addressed; they have no case to fold.
const RE2& SlugDrop() {
  // Compiled once, on first use. Capitals are not in the kept set, so letters must be lower-cased
  // before this pattern runs.
  static const RE2 pattern(R"([^a-z0-9\-\p{Han}\p{Hiragana}\p{Katakana}\p{Hangul}])");
  return pattern;
}

// FNV-1a, 64 bits: stable across builds and machines, unlike std::hash.
std::uint64_t Fnv1a64(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : text) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would be sign-extended and
    // the hash would differ between platforms.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

}  // namespace

// Different names can share a slug: 'C++' and 'C' both give 'c'. Only the space becomes a hyphen;
// a tab inside a name is dropped.
std::string Slugify(std::string_view name) {
  const std::string_view trimmed = common::TrimSpace(name);
  // The pattern below sees only whole characters; stray bytes go first.
  std::string slug = common::DropInvalidUTF8(trimmed);
  for (char& c : slug) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == ' ') c = '-';
  }
  RE2::GlobalReplace(&slug, SlugDrop(), "");
  slug = std::string(common::CodePointPrefix(slug, kMaxSlugChars));
  // Hashes the trimmed name because the slug is empty by now. Stored slugs depend on this result,
  // so changing the hash or the format would detach existing tags from their names.
  if (slug.empty() && !trimmed.empty()) slug = fmt::format("tag-{:016x}", Fnv1a64(trimmed));
  return slug;
}

Result<void> CheckTagString(const std::string& tags) {
  if (tags.size() > kMaxTagStringBytes) return Fail(ErrTooManyTags);
  std::size_t pieces = 0;
  std::size_t start = 0;
  // The <= lets a last empty piece be looked at: for "a," the second pass starts at 2, finds
  // nothing and moves start to 3, which ends the loop.
  while (start <= tags.size()) {
    std::size_t comma = std::min(tags.find(',', start), tags.size());
    if (!common::TrimSpace(std::string_view(tags).substr(start, comma - start)).empty()) ++pieces;
    start = comma + 1;
  }
  // Repeats and overlong pieces count here though saving skips them, so eleven times the same tag
  // is refused.
  if (pieces > kMaxTagsPerPost) return Fail(ErrTooManyTags);
  return {};
}

Result<std::vector<std::int64_t>> TagService::ParseAndSave(const std::string& tags) {
  std::vector<std::int64_t> ids;
  if (auto ok = CheckTagString(tags); !ok) return Fail(ok.error());
  if (common::TrimSpace(tags).empty()) return ids;
  std::unordered_set<std::string> seen;
  std::size_t start = 0;
  while (start <= tags.size()) {
    std::size_t comma = tags.find(',', start);
    if (comma == std::string::npos) comma = tags.size();
    const std::string_view piece =
        common::TrimSpace(std::string_view(tags).substr(start, comma - start));
    // Advanced before the skips below; otherwise a skipped piece would be read forever.
    start = comma + 1;
    if (piece.empty() || piece.size() > kMaxTagNameBytes) continue;
    std::string slug = Slugify(piece);
    // Compares slugs, so "Web Dev,web dev" gives one id, and the first spelling is the name
    // offered to the store.
    if (!seen.insert(slug).second) continue;
    auto tag = store_.FindOrCreate(std::string(piece), slug);
    if (!tag) return Fail("保存标签失败", tag.error());
    ids.push_back(tag->id);
  }
  return ids;
}

Result<void> TagService::SetPostTags(std::int64_t post_id, const std::string& tags) {
  auto ids = ParseAndSave(tags);
  if (!ids) return Fail(ids.error());
  if (auto ok = store_.SetPostTags(post_id, *ids); !ok) {
    return Fail("设置帖子标签失败", ok.error());
  }
  return {};
}

Result<TagPosts> TagService::GetPostsByTag(const std::string& slug, std::int64_t page,
                                           std::int64_t page_size) {
  // Settled once, so that the offset and the limit use the same size. The slug is looked up as
  // given, without Slugify.
  page_size = common::EffectivePageSize(page_size);
  auto tag = store_.FindBySlug(slug);
  if (!tag) return Fail("查询标签失败", tag.error());
  auto found = store_.GetPostsByTag(tag->id, common::PageOffset(page, page_size), page_size);
  if (!found) return Fail("查询标签文章失败", found.error());
  return TagPosts{std::move(found->posts), found->total, std::move(*tag)};
}

Result<std::vector<model::Tag>> TagService::GetPostTags(std::int64_t post_id) {
  auto tags = store_.GetPostTags(post_id);
  if (!tags) return Fail("查询帖子标签失败", tags.error());
  return tags;
}

}  // namespace lv::posts
