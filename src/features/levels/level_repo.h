// Experience, daily check-ins and one-time tasks: users.exp, the
// `user_check_ins` and `user_tasks` tables. Duplicates are turned away by
// the unique indexes (member and day; member and task), never by a read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"

namespace lv::db {
class Querier;
}

namespace lv::levels {

// What the check-in reads of a member on one day, in one round trip.
struct MemberDay {
  std::int64_t exp = 0;
  std::int64_t energy = 0;  // tenths
  bool checked_in = false;  // a check-in row exists for the day
};

class LevelStore {
 public:
  virtual ~LevelStore() = default;

  virtual std::unique_ptr<LevelStore> WithTx(db::Querier& tx) = 0;

  // ErrNoRows when there is no such member.
  [[nodiscard]] virtual Result<MemberDay> ReadDay(std::int64_t user_id,
                                                  const std::string& date) = 0;
  // exp + delta in place; the new figure. ErrNoRows without the member.
  [[nodiscard]] virtual Result<std::int64_t> AddExp(std::int64_t user_id, std::int64_t delta) = 0;
  // True when this call inserted the member's row of `date` (YYYY-MM-DD).
  [[nodiscard]] virtual Result<bool> CreateCheckIn(std::int64_t user_id,
                                                   const std::string& date) = 0;
  // True when this call inserted the member's row of `task_type`.
  [[nodiscard]] virtual Result<bool> CreateTask(std::int64_t user_id,
                                                const std::string& task_type) = 0;
  [[nodiscard]] virtual Result<bool> HasTask(std::int64_t user_id,
                                             const std::string& task_type) = 0;
};

class LevelRepo final : public LevelStore {
 public:
  explicit LevelRepo(db::Querier& db) : db_(db) {}

  std::unique_ptr<LevelStore> WithTx(db::Querier& tx) override;
  Result<MemberDay> ReadDay(std::int64_t user_id, const std::string& date) override;
  Result<std::int64_t> AddExp(std::int64_t user_id, std::int64_t delta) override;
  Result<bool> CreateCheckIn(std::int64_t user_id, const std::string& date) override;
  Result<bool> CreateTask(std::int64_t user_id, const std::string& task_type) override;
  Result<bool> HasTask(std::int64_t user_id, const std::string& task_type) override;

 private:
  db::Querier& db_;
};

}  // namespace lv::levels
