// Experience and levels: a daily check-in, one-time profile tasks, and the
// experience other features award (energising). Reaching a higher level
// notifies the member.
//
// Days are China's calendar days. The check-in runs on every authenticated
// request (the authentication guard calls it); once the day's row exists it
// costs one read. The day's row, its energy and its experience are written
// in one transaction, and the unique index lets exactly one request a day
// make it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/clock.h"
#include "base/error.h"
#include "features/levels/level_repo.h"
#include "middleware/auth.h"

namespace lv::db {
class Querier;
class UnitOfWork;
}  // namespace lv::db
namespace lv::notifications {
class Notifier;
}

namespace lv::levels {

// The one-time tasks and their display names.
inline constexpr char kTaskAvatar[] = "avatar";
inline constexpr char kTaskUsername[] = "username";
inline constexpr char kTaskBio[] = "bio";
const std::map<std::string, std::string>& TaskTypeNames();

inline constexpr std::int64_t kCheckInExp = 5;
inline constexpr std::int64_t kTaskExp = 10;

// Pays the check-in's energy inside the check-in's own unit of work (the
// energy feature installs it).
class CheckInReward {
 public:
  virtual ~CheckInReward() = default;
  [[nodiscard]] virtual Result<void> PayCheckIn(db::UnitOfWork& work, std::int64_t user_id) = 0;
};

struct LevelInfo {
  int level = 0;
  std::int64_t exp = 0;
  bool checked_in = false;  // today's check-in exists
};

struct ExpChange {
  std::int64_t exp = 0;  // after the change
  bool level_up = false;
};

class LevelService final : public middleware::DailyCheckIn {
 public:
  // `notifier` may be null: then level-ups are not announced.
  LevelService(db::Querier& db, LevelStore& store, notifications::Notifier* notifier,
               const Clock& clock)
      : db_(db), store_(store), notifier_(notifier), clock_(clock) {}

  // Installed by the energy feature, which builds on this one.
  void SetCheckInReward(CheckInReward* reward) { reward_ = reward; }

  [[nodiscard]] Result<LevelInfo> GetLevel(std::int64_t user_id);
  // Adds `delta` (> 0; anything else changes nothing) and announces a
  // level-up.
  [[nodiscard]] Result<ExpChange> AddExp(std::int64_t user_id, std::int64_t delta);
  // AddExp inside the caller's unit of work; the announcement follows its
  // commit.
  [[nodiscard]] Result<ExpChange> AddExpIn(db::UnitOfWork& work, std::int64_t user_id,
                                           std::int64_t delta);
  // Today's check-in for a member with some experience: the day's row, the
  // reward's energy and kCheckInExp. Harmless to repeat: after the first
  // call of the day it only reads. `energy` is the balance as read before.
  [[nodiscard]] Result<Outcome> CheckIn(std::uint64_t user_id) override;
  // kTaskExp the first time a member completes `task_type`; later calls
  // change nothing. Gives the member's experience either way.
  [[nodiscard]] Result<ExpChange> CompleteTask(std::int64_t user_id, const std::string& task_type);
  [[nodiscard]] Result<bool> HasCompletedTask(std::int64_t user_id, const std::string& task_type);
  // The same, read in the caller's unit of work.
  [[nodiscard]] Result<bool> HasCompletedTask(db::UnitOfWork& work, std::int64_t user_id,
                                              const std::string& task_type);

 private:
  std::string Today() const;
  void AnnounceLevelUp(std::int64_t user_id, std::int64_t exp);

  db::Querier& db_;
  LevelStore& store_;
  notifications::Notifier* notifier_;
  const Clock& clock_;
  CheckInReward* reward_ = nullptr;
};

}  // namespace lv::levels
