// The site's currency. Every amount is an integer number of tenths (10
// tenths show as "1.0"). Members earn it from the daily check-in, from being
// energised and from staff; they spend it energising others' posts and on
// renames, and lose some when they delete a post. The community fund
// receives the energising tax and the charges and pays refunds and staff
// transfers.
//
// Every movement writes its ledger rows in the transaction that moves the
// balance, so for every member the balance change equals the sum of their
// ledger rows, and the same for the fund. The decisions (balance, per-post
// cap, daily experience cap, fund balance) read rows locked until the
// commit, so they hold however many requests arrive at once.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "features/energy/energy_repo.h"
#include "features/levels/level_service.h"
#include "features/posts/post_service.h"

namespace lv::db {
class Querier;
class UnitOfWork;
}  // namespace lv::db

namespace lv::energy {

inline constexpr std::int64_t kPerPostCap = 20;   // per member and post, all time
inline constexpr std::int64_t kDailyExpCap = 50;  // energising experience per day
inline constexpr std::int64_t kCheckInEnergy = 10;
inline constexpr std::int64_t kRenameCharge = 60;
inline constexpr std::int64_t kDeletePostCharge = 20;
inline constexpr char kModeTransfer[] = "admin_transfer";
inline constexpr char kModeSystem[] = "system_operation";

struct EnergizeResult {
  std::int64_t exp_gained = 0;
  std::int64_t actual_amount = 0;  // tenths paid, after the per-post cap
};

// JSON keys energy, energy_display, daily_energize_exp, daily_exp_cap,
// daily_exp_cap_reached, post_energize_total.
struct EnergyInfo {
  std::int64_t energy = 0;
  std::int64_t daily_energize_exp = 0;
  std::int64_t post_energize_total = 0;
};

class EnergyService final : public levels::CheckInReward, public posts::PostDeletionHook {
 public:
  EnergyService(db::Querier& db, EnergyStore& store, FundStore& fund, levels::LevelService& levels,
                const Clock& clock)
      : db_(db), store_(store), fund_(fund), levels_(levels), clock_(clock) {}

  // 10 or 20 tenths into a published post of someone else; truncated to
  // what is left of the per-post cap. The energiser gains one experience
  // point per tenth, up to the daily cap.
  [[nodiscard]] Result<EnergizeResult> Energize(std::int64_t energizer_id, std::int64_t post_id,
                                                std::int64_t amount);
  // The check-in's 10 tenths, in the check-in's transaction.
  [[nodiscard]] Result<void> PayCheckIn(db::UnitOfWork& work, std::int64_t user_id) override;
  // The deletion charge, in the deletion's transaction: the author pays
  // kDeletePostCharge to the fund, whatever their balance.
  [[nodiscard]] Result<void> OnPostDeleted(db::UnitOfWork& work, std::int64_t author_id,
                                           std::int64_t post_id) override;
  // A paid rename; owners are charged even without the balance. The second
  // form in the rename's own unit of work, so the charge commits with it.
  [[nodiscard]] Result<void> DeductOnRename(std::int64_t user_id);
  [[nodiscard]] Result<void> DeductOnRename(db::UnitOfWork& work, std::int64_t user_id);
  // Gives a rejected rename's charge back from the fund; the second form in
  // the rejection's own unit of work, so both commit together.
  [[nodiscard]] Result<void> RefundOnRenameReject(std::int64_t user_id);
  [[nodiscard]] Result<void> RefundOnRenameReject(db::UnitOfWork& work, std::int64_t user_id);
  // Adds `amount` to every listed member (repeats included), all or none.
  // In transfer mode the fund pays n × amount and must hold it; a system
  // operation leaves the fund alone. Ids of no live member are refused.
  [[nodiscard]] Result<void> AdminAdjust(std::int64_t operator_uid,
                                         const std::vector<std::int64_t>& user_ids,
                                         std::int64_t amount, const std::string& description,
                                         const std::string& mode);

  [[nodiscard]] Result<EnergyInfo> GetEnergyInfo(std::int64_t user_id, std::int64_t post_id);
  // `days` > 0 keeps the rows of that many days back from now.
  [[nodiscard]] Result<LedgerPage<model::EnergyLog>> GetEnergyLogs(std::int64_t user_id,
                                                                   std::int64_t days,
                                                                   std::int64_t page,
                                                                   std::int64_t page_size);
  [[nodiscard]] Result<LedgerPage<model::EnergyLog>> GetAdminEnergyLogs(const std::string& type,
                                                                        std::int64_t page,
                                                                        std::int64_t page_size);
  [[nodiscard]] Result<std::int64_t> GetFundBalance();
  [[nodiscard]] Result<LedgerPage<model::FundLog>> GetFundLogs(const std::string& type,
                                                               std::int64_t page,
                                                               std::int64_t page_size);

 private:
  std::string Today() const;
  // The energising itself, in `work`; fills `result`.
  Result<void> EnergizeIn(db::UnitOfWork& work, std::int64_t energizer_id, std::int64_t post_id,
                          std::int64_t amount, EnergizeResult& result);

  db::Querier& db_;
  EnergyStore& store_;
  FundStore& fund_;
  levels::LevelService& levels_;
  const Clock& clock_;
};

// The message shown after an energising.
std::string BuildEnergizeMessage(std::int64_t exp_gained, bool truncated);

void to_json(nlohmann::json& j, const EnergyInfo& v);

}  // namespace lv::energy
