// The `announcements` table. Only live rows are read.
#pragma once

#include <cstdint>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "model/content.h"

namespace lv::db {
class Querier;
}

namespace lv::announcements {

// "公告不存在"
extern const Error ErrAnnouncementNotFound;

struct AnnouncementPage {
  std::vector<model::Announcement> list;
  std::int64_t total = 0;
};

class AnnouncementRepo {
 public:
  explicit AnnouncementRepo(db::Querier& db) : db_(db) {}

  // Stores every field as given; fills in id and times.
  [[nodiscard]] Result<void> Create(model::Announcement& a);
  // Replaces the editable fields of the live row a.id; ErrAnnouncementNotFound.
  [[nodiscard]] Result<void> Update(const model::Announcement& a);
  [[nodiscard]] Result<void> Delete(std::int64_t id);
  [[nodiscard]] Result<model::Announcement> FindByID(std::int64_t id);
  // Display order: sort ascending, then newest first. A negative limit
  // means no limit.
  [[nodiscard]] Result<AnnouncementPage> List(std::int64_t offset, std::int64_t limit);
  // The active rows whose window holds `now`, in display order.
  [[nodiscard]] Result<std::vector<model::Announcement>> ListActive(TimePoint now);
  // The active rows whatever their window, in display order.
  [[nodiscard]] Result<std::vector<model::Announcement>> ListSwitchedOn();

 private:
  db::Querier& db_;
};

}  // namespace lv::announcements
