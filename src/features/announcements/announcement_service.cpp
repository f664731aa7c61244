/*
 * Validates announcements before they are stored and serves the home page from a short-lived copy
 * in memory. Each successful write calls Forget, which drops the copy and raises the generation;
 * the next ActiveForHome reads the rows again. The mutex covers only the cached fields, not the
 * query, so the generation tells a reader whether its rows may already be stale.
 */
#include "features/announcements/announcement_service.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "http/binding.h"

namespace lv::announcements {

const Error ErrTitleRequired("标题不能为空");
const Error ErrTitleTooLong("标题不能超过 200 个字符");
const Error ErrUnknownType("未知的公告类型");
const Error ErrWindowReversed("结束时间不能早于开始时间");

const std::map<std::string, AnnouncementType, std::less<>>& AnnouncementTypes() {
  static const std::map<std::string, AnnouncementType, std::less<>> types = {
      {"info", {"信息", "#3b82f6"}},
      {"success", {"成功", "#22c55e"}},
      {"warning", {"警告", "#f59e0b"}},
      {"error", {"错误", "#ef4444"}},
  };
  return types;
}

// Changes its argument by filling in the default type, and reports only the first rule broken.
Result<void> AnnouncementService::Check(model::Announcement& a) {
  if (a.type.empty()) a.type = "info";
  if (a.title.empty()) return Fail(ErrTitleRequired);
  if (http::CharCount(a.title) > kMaxTitleChars) return Fail(ErrTitleTooLong);
  if (!AnnouncementTypes().contains(a.type)) return Fail(ErrUnknownType);
  // Equal times pass, and a window with one open side is not compared.
  if (a.start_at && a.end_at && *a.end_at < *a.start_at) return Fail(ErrWindowReversed);
  return {};
}

void AnnouncementService::Forget() {
  std::lock_guard lock(mu_);
  kept_.reset();
  // Raised even when nothing is cached, because a reader may be in the middle of its query.
  ++generation_;
}

Result<void> AnnouncementService::Create(model::Announcement& a) {
  if (auto ok = Check(a); !ok) return ok;
  if (auto ok = repo_.Create(a); !ok) return ok;
  // Must follow the write: forgetting first would let a reader cache the old rows under the new
  // generation.
  Forget();
  return {};
}

Result<void> AnnouncementService::Update(const model::Announcement& a) {
  // Check may set the type, so it works on a copy, and that copy is what gets stored.
  model::Announcement checked = a;
  if (auto ok = Check(checked); !ok) return ok;
  if (auto ok = repo_.Update(checked); !ok) return ok;
  Forget();
  return {};
}

Result<void> AnnouncementService::Delete(std::int64_t id) {
  if (auto ok = repo_.Delete(id); !ok) return ok;
  Forget();
  return {};
}

Result<AnnouncementPage> AnnouncementService::List(std::int64_t offset, std::int64_t limit) {
  return repo_.List(offset, limit);
}

Result<std::vector<model::Announcement>> AnnouncementService::ListActive() {
  return repo_.ListActive(clock_.Now());
}

nlohmann::json AnnouncementService::ActiveForHome() {
  const TimePoint now = clock_.Now();
  std::shared_ptr<const std::vector<model::Announcement>> rows;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mu_);
    // Sharing the pointer keeps these rows alive after the lock is released, even if Forget drops
    // kept_.
    if (kept_ && now - kept_at_ < kKeepFor) rows = kept_;
    generation = generation_;
  }
  if (!rows) {
    auto read = repo_.ListSwitchedOn();
    if (!read) {
      log::Printf("[Announcement] 读取公告失败: {}", read.error().message());
      // The failure is not cached, so the next request queries again.
      return nlohmann::json::array();
    }
    rows = std::make_shared<const std::vector<model::Announcement>>(std::move(*read));
    std::lock_guard lock(mu_);
    // If the generation was 4 before the query and a write made it 5, these rows serve this
    // request but are not kept.
    if (generation == generation_) {
      kept_ = rows;
      kept_at_ = now;
    }
  }
  nlohmann::json out = nlohmann::json::array();
  for (const auto& a : *rows) {
    if ((a.start_at && *a.start_at > now) || (a.end_at && *a.end_at < now)) continue;
    auto type = AnnouncementTypes().find(a.type);
    nlohmann::json item = a;
    // A stored type that is not in the table shows its raw code as the label.
    item["type_label"] = type == AnnouncementTypes().end() ? a.type : type->second.label;
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace lv::announcements
