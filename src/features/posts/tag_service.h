// Free-form post tags: the author's comma-separated tag string, the tags it
// names (created on first use) and the posts of one tag.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/post.h"

namespace lv::posts {
class TagStore;
}

namespace lv::posts {

// Longest tag name in bytes (UTF-8: 16 Chinese characters fit); longer
// pieces of a tag string are skipped.
inline constexpr std::size_t kMaxTagNameBytes = 50;
// Longest slug in code points (the column's limit).
inline constexpr std::size_t kMaxSlugChars = 50;

// At most this many tags per post, named in at most kMaxTagStringBytes.
inline constexpr std::size_t kMaxTagsPerPost = 10;
inline constexpr std::size_t kMaxTagStringBytes = 1024;

// Refuses a tag string with more than kMaxTagsPerPost non-empty pieces or
// longer than kMaxTagStringBytes (ErrTooManyTags), before any lookup.
[[nodiscard]] Result<void> CheckTagString(const std::string& tags);

// The URL name of a tag: white space trimmed, ASCII letters lower-cased,
// each space turned into "-", then only a-z, 0-9, "-" and CJK characters
// (Han, Hiragana, Katakana, Hangul; they have no case) kept, at most
// kMaxSlugChars of them. So 'Web Dev' -> 'web-dev', 'A&B Tips' -> 'ab-tips',
// '机器 学习' -> '机器-学习'. A non-blank name with nothing left (only other
// scripts or punctuation, say 'Ελλάδα' or '!!!') gets "tag-" and 16 hex
// digits of a stable 64-bit hash of the trimmed name, so distinct names do
// not collapse into one tag. A blank name gives "".
std::string Slugify(std::string_view name);

// The posts of one tag page.
struct TagPosts {
  std::vector<model::Post> posts;
  std::int64_t total = 0;
  model::Tag tag;
};

class TagService {
 public:
  // `store` must outlive the service.
  explicit TagService(TagStore& store) : store_(store) {}

  // Splits `tags` on ASCII commas; each piece is trimmed and skipped when
  // empty, longer than kMaxTagNameBytes, or of a slug already seen in this
  // string; the rest are found or created by slug. Returns their ids in
  // order of first appearance (none for a blank string). The first store
  // failure ends the work; tags created before it remain.
  [[nodiscard]] Result<std::vector<std::int64_t>> ParseAndSave(const std::string& tags);
  // Replaces the post's tags by those `tags` names; an empty string removes
  // them all. A failure leaves the post's tags as they were.
  [[nodiscard]] Result<void> SetPostTags(std::int64_t post_id, const std::string& tags);
  // One page of the approved public posts of the tag `slug` (scheduled ones
  // included) in the public order, their total and the tag. An unknown slug
  // fails with ErrTagNotFound. `page` below 1 reads the first
  // page; a page size below 1 or above 100 counts as 20.
  [[nodiscard]] Result<TagPosts> GetPostsByTag(const std::string& slug, std::int64_t page,
                                               std::int64_t page_size);
  // The post's tags, oldest first.
  [[nodiscard]] Result<std::vector<model::Tag>> GetPostTags(std::int64_t post_id);

 private:
  TagStore& store_;
};

}  // namespace lv::posts
