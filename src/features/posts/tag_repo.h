// The `tags` and `post_tags` tables. Tags are created on first use and never
// deleted; a post's tag rows are replaced as a whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "features/posts/post_repo.h"
#include "model/post.h"

namespace lv::db {
class Querier;
}

namespace lv::posts {

// What the tag rules need from the store.
class TagStore {
 public:
  virtual ~TagStore() = default;

  // The tag stored under `slug`; when there is none, a new tag with `name`
  // and `slug`. A tag that exists keeps its stored name. Two first uses of
  // one slug at the same time both get the one row.
  [[nodiscard]] virtual Result<model::Tag> FindOrCreate(const std::string& name,
                                                        const std::string& slug) = 0;
  // ErrTagNotFound when no tag has `slug`.
  [[nodiscard]] virtual Result<model::Tag> FindBySlug(const std::string& slug) = 0;
  // Replaces the post's tag rows by `tag_ids` (repeats ignored), in one
  // transaction: on failure the old rows stay.
  [[nodiscard]] virtual Result<void> SetPostTags(std::int64_t post_id,
                                                 const std::vector<std::int64_t>& tag_ids) = 0;
  // The post's tags, oldest tag first.
  [[nodiscard]] virtual Result<std::vector<model::Tag>> GetPostTags(std::int64_t post_id) = 0;
  // Approved, public, live posts carrying the tag, scheduled ones included,
  // with their authors' names; global pins first, then other pins by pin
  // time, then newest first. An offset below 1 reads from the start; a limit
  // below 1 reads every remaining row.
  [[nodiscard]] virtual Result<PostPage> GetPostsByTag(std::int64_t tag_id, std::int64_t offset,
                                                       std::int64_t limit) = 0;
};

class TagRepo final : public TagStore {
 public:
  // `db` (the pool or a transaction) must outlive the store.
  explicit TagRepo(db::Querier& db) : db_(db) {}

  Result<model::Tag> FindOrCreate(const std::string& name, const std::string& slug) override;
  Result<model::Tag> FindBySlug(const std::string& slug) override;
  Result<void> SetPostTags(std::int64_t post_id, const std::vector<std::int64_t>& tag_ids) override;
  Result<std::vector<model::Tag>> GetPostTags(std::int64_t post_id) override;
  Result<PostPage> GetPostsByTag(std::int64_t tag_id, std::int64_t offset,
                                 std::int64_t limit) override;

 private:
  db::Querier& db_;
};

}  // namespace lv::posts
