// Site announcements: staff write them; the home page shows the active ones
// whose window holds the current time, lowest sort weight first, equal
// weights newest first.
//
// The home page reads them on every request, so the switched-on rows are
// kept in memory for a short while and the window is applied to them at
// each read: a write in this process shows at once, one in another process
// within kKeepFor.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "features/announcements/announcement_repo.h"
#include "features/posts/announcement_source.h"
#include "model/content.h"

namespace lv::announcements {

// The kinds of announcement: label and accent colour.
struct AnnouncementType {
  std::string label;
  std::string color;
};
const std::map<std::string, AnnouncementType, std::less<>>& AnnouncementTypes();

// Refusals of a written announcement, each a sentence for the form.
extern const Error ErrTitleRequired;     // "标题不能为空"
extern const Error ErrTitleTooLong;      // "标题不能超过 200 个字符"
extern const Error ErrUnknownType;       // "未知的公告类型"
extern const Error ErrWindowReversed;    // "结束时间不能早于开始时间"

class AnnouncementService final : public posts::AnnouncementSource {
 public:
  static constexpr std::chrono::seconds kKeepFor{30};
  static constexpr std::size_t kMaxTitleChars = 200;

  AnnouncementService(AnnouncementRepo& repo, const Clock& clock) : repo_(repo), clock_(clock) {}

  // An empty type is "info". Stored as given, the active flag included.
  [[nodiscard]] Result<void> Create(model::Announcement& a);
  [[nodiscard]] Result<void> Update(const model::Announcement& a);
  [[nodiscard]] Result<void> Delete(std::int64_t id);
  [[nodiscard]] Result<AnnouncementPage> List(std::int64_t offset, std::int64_t limit);
  [[nodiscard]] Result<std::vector<model::Announcement>> ListActive();

  nlohmann::json ActiveForHome() override;

 private:
  [[nodiscard]] static Result<void> Check(model::Announcement& a);
  void Forget();

  AnnouncementRepo& repo_;
  const Clock& clock_;
  std::mutex mu_;
  // Guarded by mu_: the switched-on rows and when they were read.
  std::shared_ptr<const std::vector<model::Announcement>> kept_;
  TimePoint kept_at_{};
  // Raised by every write: a read that began before a write is not kept.
  std::uint64_t generation_ = 0;
};

}  // namespace lv::announcements
