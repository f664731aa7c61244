// The members' side of the economy: users.energy, posts.total_energy_received,
// the energising log, the member ledger (`energy_logs`) and the daily
// energising experience. Counters move by in-place increments; the reads a
// decision depends on lock their rows for the rest of the transaction.
//
// Locks are always taken in one order, post, then members by id, then the
// fund, so that no two economy transactions wait on each other in a circle.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "model/energy.h"
#include "model/trend.h"

namespace lv::db {
class Querier;
}

namespace lv::energy {

// A post as energising sees it.
struct EnergizedPost {
  std::int64_t author_id = 0;
  bool published = false;  // approved and due
};

// A member as the economy sees it.
struct Member {
  std::int64_t energy = 0;
  std::string role;
  bool live = true;  // not deleted
};

template <class T>
struct LedgerPage {
  std::vector<T> items;
  std::int64_t total = 0;
};

class EnergyStore {
 public:
  virtual ~EnergyStore() = default;

  virtual std::unique_ptr<EnergyStore> WithTx(db::Querier& tx) = 0;

  // The live post `post_id`, locked; nullopt when there is none.
  [[nodiscard]] virtual Result<std::optional<EnergizedPost>> LockPost(std::int64_t post_id,
                                                                      TimePoint now) = 0;
  // The members among `ids` that exist, locked in id order (db::LockUsers).
  [[nodiscard]] virtual Result<std::map<std::int64_t, Member>> LockMembers(
      std::vector<std::int64_t> ids) = 0;
  // The balance of a member; ErrNoRows when there is none.
  [[nodiscard]] virtual Result<std::int64_t> GetEnergy(std::int64_t user_id) = 0;
  [[nodiscard]] virtual Result<void> AddEnergy(std::int64_t user_id, std::int64_t delta) = 0;
  [[nodiscard]] virtual Result<void> IncrPostEnergy(std::int64_t post_id, std::int64_t delta) = 0;
  [[nodiscard]] virtual Result<std::int64_t> SumUserPostEnergy(std::int64_t user_id,
                                                               std::int64_t post_id) = 0;
  [[nodiscard]] virtual Result<void> CreateEnergizeLog(std::int64_t user_id, std::int64_t post_id,
                                                       std::int64_t amount) = 0;
  [[nodiscard]] virtual Result<void> CreateEnergyLog(const model::EnergyLog& log) = 0;
  // Experience earned from energising on `date` (YYYY-MM-DD); 0 without a row.
  [[nodiscard]] virtual Result<std::int64_t> GetDailyEnergizeExp(std::int64_t user_id,
                                                                 const std::string& date) = 0;
  // Adds `delta` to the day's figure in place, never beyond `cap`; one
  // statement. The day's figure after it.
  [[nodiscard]] virtual Result<std::int64_t> AddDailyExp(std::int64_t user_id,
                                                         const std::string& date,
                                                         std::int64_t delta, std::int64_t cap) = 0;
  // A member's ledger, newest first; only rows from `since` on when given.
  [[nodiscard]] virtual Result<LedgerPage<model::EnergyLog>> ListEnergyLogsByUser(
      std::int64_t user_id, std::optional<TimePoint> since, std::int64_t offset,
      std::int64_t limit) = 0;
  // Every member's ledger, newest first; one type when `type` is not empty.
  [[nodiscard]] virtual Result<LedgerPage<model::EnergyLog>> ListAllEnergyLogs(
      const std::string& type, std::int64_t offset, std::int64_t limit) = 0;
};

class EnergyRepo final : public EnergyStore {
 public:
  explicit EnergyRepo(db::Querier& db) : db_(db) {}

  std::unique_ptr<EnergyStore> WithTx(db::Querier& tx) override;
  Result<std::optional<EnergizedPost>> LockPost(std::int64_t post_id, TimePoint now) override;
  Result<std::map<std::int64_t, Member>> LockMembers(std::vector<std::int64_t> ids) override;
  Result<std::int64_t> GetEnergy(std::int64_t user_id) override;
  Result<void> AddEnergy(std::int64_t user_id, std::int64_t delta) override;
  Result<void> IncrPostEnergy(std::int64_t post_id, std::int64_t delta) override;
  Result<std::int64_t> SumUserPostEnergy(std::int64_t user_id, std::int64_t post_id) override;
  Result<void> CreateEnergizeLog(std::int64_t user_id, std::int64_t post_id,
                                 std::int64_t amount) override;
  Result<void> CreateEnergyLog(const model::EnergyLog& log) override;
  Result<std::int64_t> GetDailyEnergizeExp(std::int64_t user_id, const std::string& date) override;
  Result<std::int64_t> AddDailyExp(std::int64_t user_id, const std::string& date,
                                   std::int64_t delta, std::int64_t cap) override;
  Result<LedgerPage<model::EnergyLog>> ListEnergyLogsByUser(std::int64_t user_id,
                                                            std::optional<TimePoint> since,
                                                            std::int64_t offset,
                                                            std::int64_t limit) override;
  Result<LedgerPage<model::EnergyLog>> ListAllEnergyLogs(const std::string& type,
                                                         std::int64_t offset,
                                                         std::int64_t limit) override;

  // Per day, from the start of `since` (YYYY-MM-DD), over the author's posts.
  [[nodiscard]] Result<std::vector<model::TrendPoint>> AggregateEnergyByAuthor(
      std::int64_t user_id, const std::string& since);

 private:
  db::Querier& db_;
};

// The community fund: row 1 of `community_funds` and its ledger `fund_logs`.
class FundStore {
 public:
  virtual ~FundStore() = default;

  virtual std::unique_ptr<FundStore> WithTx(db::Querier& tx) = 0;
  [[nodiscard]] virtual Result<std::int64_t> GetBalance() = 0;
  // The balance, with the row locked until the transaction ends.
  [[nodiscard]] virtual Result<std::int64_t> LockAndGetBalance() = 0;
  [[nodiscard]] virtual Result<void> IncrBalance(std::int64_t delta) = 0;
  [[nodiscard]] virtual Result<void> CreateLog(const model::FundLog& log) = 0;
  // Newest first; one type when `type` is not empty.
  [[nodiscard]] virtual Result<LedgerPage<model::FundLog>> ListLogs(const std::string& type,
                                                                    std::int64_t offset,
                                                                    std::int64_t limit) = 0;
};

class FundRepo final : public FundStore {
 public:
  explicit FundRepo(db::Querier& db) : db_(db) {}

  std::unique_ptr<FundStore> WithTx(db::Querier& tx) override;
  Result<std::int64_t> GetBalance() override;
  Result<std::int64_t> LockAndGetBalance() override;
  Result<void> IncrBalance(std::int64_t delta) override;
  Result<void> CreateLog(const model::FundLog& log) override;
  Result<LedgerPage<model::FundLog>> ListLogs(const std::string& type, std::int64_t offset,
                                              std::int64_t limit) override;

 private:
  db::Querier& db_;
};

}  // namespace lv::energy
