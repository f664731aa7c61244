/*
 * Awards experience for check-ins, tasks and other features, and derives levels from the stored
 * experience. Each award goes through AddExpIn, inside a unit of work that the caller or a method
 * here opens, and a level-up is announced after that unit commits. CheckIn and CompleteTask first
 * insert a row, and whether the insert took place decides if anything is paid.
 */
#include "features/levels/level_service.h"

#include <absl/time/time.h>
#include <fmt/format.h>

#include "base/local_time.h"
#include "base/log.h"
#include "db/querier.h"
#include "db/unit_of_work.h"
#include "features/notifications/notification_service.h"
#include "model/levels.h"
#include "model/social.h"

namespace lv::levels {

// Built on the first call and kept for the life of the program, so the reference stays valid.
// Iteration follows the keys: avatar, bio, username.
const std::map<std::string, std::string>& TaskTypeNames() {
  static const std::map<std::string, std::string> kNames = {
      {kTaskAvatar, "上传头像"}, {kTaskUsername, "设置用户名"}, {kTaskBio, "设置个性签名"}};
  return kNames;
}

// The zone decides the day: 16:30 UTC is already 00:30 of the next day in China.
std::string LevelService::Today() const {
  return CalendarDay(absl::FromChrono(clock_.Now()), ChinaZone());
}

// The experience is already committed by now, so a failed notice is logged and does not reach the
// caller.
void LevelService::AnnounceLevelUp(std::int64_t user_id, std::int64_t exp) {
  if (!notifier_) return;
  auto ok = notifier_->Create(user_id, model::kNotifyLevelUp, "等级提升",
                              fmt::format("恭喜您！您的等级已提升至 Lv{}", model::LevelOf(exp)),
                              std::nullopt, std::nullopt);
  if (!ok)
    log::Printf("[Level] level-up notice of user {} lost: {}", user_id, ok.error().message());
}

Result<LevelInfo> LevelService::GetLevel(std::int64_t user_id) {
  auto day = store_.ReadDay(user_id, Today());
  if (!day) return Fail(day.error());
  return LevelInfo{model::LevelOf(day->exp), day->exp, day->checked_in};
}

Result<ExpChange> LevelService::AddExpIn(db::UnitOfWork& work, std::int64_t user_id,
                                         std::int64_t delta) {
  auto store = store_.WithTx(work.tx());
  // CompleteTask relies on this branch: it passes 0 for a repeated task and still gets the current
  // experience, with no level-up.
  if (delta <= 0) {
    auto day = store->ReadDay(user_id, Today());
    if (!day) return Fail(day.error());
    return ExpChange{day->exp, false};
  }
  auto exp = store->AddExp(user_id, delta);
  if (!exp) return Fail(exp.error());
  // The figures before and after this one increment: a concurrent addition
  // cannot make two callers announce the same level.
  bool up = model::LevelOf(*exp) > model::LevelOf(*exp - delta);
  // The lambda runs after this function has returned, so it holds copies of the id and the figure,
  // not references to locals.
  if (up) work.AfterCommit([this, user_id, e = *exp] { AnnounceLevelUp(user_id, e); });
  return ExpChange{*exp, up};
}

Result<ExpChange> LevelService::AddExp(std::int64_t user_id, std::int64_t delta) {
  ExpChange change;
  auto ok = db::RunUnitOfWork(db_, [&](db::UnitOfWork& work) -> Result<void> {
    auto c = AddExpIn(work, user_id, delta);
    if (!c) return Fail(c.error());
    change = *c;
    return {};
  });
  if (!ok) return Fail(ok.error());
  return change;
}

Result<LevelService::Outcome> LevelService::CheckIn(std::uint64_t uid) {
  auto user_id = static_cast<std::int64_t>(uid);
  // Taken once, so the first read, the inserted row and the last read share one day even if
  // midnight passes in between.
  const std::string today = Today();
  auto day = store_.ReadDay(user_id, today);
  if (!day) return Fail(day.error());
  Outcome out{false, day->exp, false, day->energy};
  // Members at level 0 earn their first experience from a task first.
  if (day->exp <= 0 || day->checked_in) return out;

  ExpChange change;
  bool made = false;
  auto ok = db::RunUnitOfWork(db_, [&](db::UnitOfWork& work) -> Result<void> {
    // The read above is a shortcut; this insert decides. Two requests may both have read no row,
    // but one insert succeeds and the other leaves made false, paying nothing.
    auto inserted = store_.WithTx(work.tx())->CreateCheckIn(user_id, today);
    if (!inserted) return Fail(inserted.error());
    if (!*inserted) return {};  // another request of the member made it
    if (reward_) {
      if (auto paid = reward_->PayCheckIn(work, user_id); !paid) return paid;
    }
    auto c = AddExpIn(work, user_id, kCheckInExp);
    if (!c) return Fail(c.error());
    change = *c;
    made = true;
    return {};
  });
  if (!ok) return Fail("签到失败", ok.error());
  if (!made) return out;
  out.checked_in = true;
  out.exp = change.exp;
  out.leveled_up = change.level_up;
  // PayCheckIn returns no balance, so the energy is read again. If that read fails, the earlier
  // figure stays and the check-in still counts as made.
  if (auto after = store_.ReadDay(user_id, today)) out.energy = after->energy;
  return out;
}

Result<ExpChange> LevelService::CompleteTask(std::int64_t user_id, const std::string& task_type) {
  ExpChange change;
  auto ok = db::RunUnitOfWork(db_, [&](db::UnitOfWork& work) -> Result<void> {
    auto inserted = store_.WithTx(work.tx())->CreateTask(user_id, task_type);
    if (!inserted) return Fail(inserted.error());
    // A first completion at 20 experience returns 30; a repeat passes 0 and returns 30 again.
    auto c = AddExpIn(work, user_id, *inserted ? kTaskExp : 0);
    if (!c) return Fail(c.error());
    change = *c;
    return {};
  });
  if (!ok) return Fail(ok.error());
  return change;
}

Result<bool> LevelService::HasCompletedTask(std::int64_t user_id, const std::string& task_type) {
  return store_.HasTask(user_id, task_type);
}

// Reading through the unit's transaction also sees a task row that the same unit has inserted but
// not yet committed.
Result<bool> LevelService::HasCompletedTask(db::UnitOfWork& work, std::int64_t user_id,
                                            const std::string& task_type) {
  return store_.WithTx(work.tx())->HasTask(user_id, task_type);
}

}  // namespace lv::levels
