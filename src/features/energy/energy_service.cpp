/*
 * Carries out the economy's rules: energising a post, check-in pay, charges for deletions and
 * renames, rename refunds and staff adjustments. Amounts are whole tenths of a unit and become
 * decimals just for display. Each movement changes a balance and writes its ledger row through
 * stores bound to one unit of work, so a failure at any step is returned to the unit of work
 * instead of leaving the caller to repair it. Locks go post, members, fund, and new movements must
 * keep that order to avoid deadlocks. The read methods use the plain stores and take no locks.
 */
#include "features/energy/energy_service.h"

#include <absl/time/time.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "base/local_time.h"
#include "common/paging.h"
#include "db/querier.h"
#include "db/unit_of_work.h"
#include "features/energy/energy_errors.h"
#include "features/posts/post_errors.h"
#include "model/roles.h"
#include "model/user.h"

namespace lv::energy {
namespace {

// 15 tenths become 1.5. Arithmetic on balances stays in integers, so no rounding reaches the
// ledgers.
double Display(std::int64_t tenths) { return static_cast<double>(tenths) / 10.0; }

// Owners pass the balance tests in Energize and DeductOnRename, but are still debited, so their
// balance may drop below zero.
bool IsOwner(const std::string& role) { return model::HasMinRole(role, model::kRoleOwner); }

// `amount` is signed from the member's side: negative for a charge, positive for a gain. The
// operator is left unset; AdminAdjust fills it in.
model::EnergyLog MemberRow(std::int64_t user_id, std::int64_t amount, const char* type,
                           std::string related_type, std::int64_t related_id,
                           std::string description) {
  model::EnergyLog l;
  l.user_id = user_id;
  l.amount = amount;
  l.type = type;
  l.related_type = std::move(related_type);
  l.related_id = related_id;
  l.description = std::move(description);
  return l;
}

// `amount` is signed from the fund's side, so a member's charge of -20 appears here as +20.
model::FundLog FundRow(std::int64_t amount, const char* type, std::string related_type,
                       std::int64_t related_id, std::string description) {
  model::FundLog l;
  l.amount = amount;
  l.type = type;
  l.related_type = std::move(related_type);
  l.related_id = related_id;
  l.description = std::move(description);
  return l;
}

// Moves the fund by `amount` with its ledger row.
Result<void> MoveFund(FundStore& fund, const model::FundLog& row, const char* failure) {
  // The same signed amount moves the balance and goes into the ledger, which keeps the two in
  // agreement. `fund` must therefore be bound to the caller's transaction. `failure` labels the
  // balance step alone.
  if (auto ok = fund.IncrBalance(row.amount); !ok) return Fail(failure, ok.error());
  if (auto ok = fund.CreateLog(row); !ok) return Fail("创建公户流水失败", ok.error());
  return {};
}

}  // namespace

std::string BuildEnergizeMessage(std::int64_t exp_gained, bool truncated) {
  // Truncation is tested first, so a partial payment is reported as such even when it also earned
  // no experience. The experience figure appears just when it is above zero.
  if (truncated) {
    if (exp_gained <= 0) return "单篇额度已满，实际赋能部分额度";
    return fmt::format("单篇额度已满，实际赋能部分额度，+{} 经验", exp_gained);
  }
  if (exp_gained <= 0) return "赋能成功！今日经验已满，对方仍获得激励";
  return fmt::format("赋能成功！+{} 经验", exp_gained);
}

// The result is the key of the daily experience row, so the allowance starts afresh at midnight in
// China, whatever zone the server runs in.
std::string EnergyService::Today() const {
  return CalendarDay(absl::FromChrono(clock_.Now()), ChinaZone());
}

Result<EnergizeResult> EnergyService::Energize(std::int64_t energizer_id, std::int64_t post_id,
                                               std::int64_t amount) {
  // In tenths, so 1.0 or 2.0 energy. Refused before a transaction is opened.
  if (amount != 10 && amount != 20) return Fail(ErrInvalidEnergyAmount);
  EnergizeResult result;
  // EnergizeIn fills `result` by reference, and it is handed out just when the whole unit of work
  // has succeeded.
  auto ok = db::RunUnitOfWork(db_, [&](db::UnitOfWork& work) {
    return EnergizeIn(work, energizer_id, post_id, amount, result);
  });
  if (!ok) return Fail(ok.error());
  return result;
}

Result<void> EnergyService::EnergizeIn(db::UnitOfWork& work, std::int64_t energizer_id,
                                       std::int64_t post_id, std::int64_t amount,
                                       EnergizeResult& result) {
  auto store = store_.WithTx(work.tx());
  // The post is locked before the members, in keeping with the shared lock order.
  auto post = store->LockPost(post_id, clock_.Now());
  if (!post) return Fail("查询帖子失败", post.error());
  // Readers cannot see an unpublished post, so it cannot be energised.
  if (!*post || !(*post)->published) return Fail(posts::ErrPostNotFound);
  const std::int64_t author_id = (*post)->author_id;
  // Must come before the member lock and the transfers, which assume two different people.
  if (author_id == energizer_id) return Fail(ErrCannotEnergizeSelf);

  // Locking the energiser serialises their energisings: the balance, the
  // per-post total and the day's experience read below cannot change
  // before this transaction ends.
  auto members = store->LockMembers({energizer_id, author_id});
  if (!members) return Fail("查询用户失败", members.error());
  auto energizer = members->find(energizer_id);
  if (energizer == members->end()) return Fail("查询用户失败", Error("no such member"));
  // Compares the full amount asked for, before the per-post limit trims it. A member holding 10
  // who asks for 20 is refused here, even if just 10 could still go to this post.
  if (!IsOwner(energizer->second.role) && energizer->second.energy < amount) {
    return Fail(ErrInsufficientEnergy);
  }
  auto given = store->SumUserPostEnergy(energizer_id, post_id);
  if (!given) return Fail("查询赋能记录失败", given.error());
  // Earlier energisings by this member on this post use up the allowance; other members' do not
  // count against it.
  const std::int64_t remaining = kPerPostCap - *given;
  if (remaining <= 0) return Fail(ErrEnergizeLimitReached);
  // The last payment is trimmed to what is left: asking for 20 with 10 remaining pays 10. The
  // author's share is then 10 / 10 = 1 and the fund gets 9.
  const std::int64_t paid = std::min(amount, remaining);
  const std::int64_t share = paid / 10;
  // Taken as the remainder, not computed as a percentage, so share and tax add up to `paid`
  // exactly even when the division rounds down.
  const std::int64_t tax = paid - share;

  if (auto ok = store->AddEnergy(energizer_id, -paid); !ok) return Fail("扣减域能失败", ok.error());
  if (auto ok = store->AddEnergy(author_id, share); !ok) {
    return Fail("增加被赋能者域能失败", ok.error());
  }
  // The post counts the full payment, not just the author's share.
  if (auto ok = store->IncrPostEnergy(post_id, paid); !ok) {
    return Fail("更新文章赋能计数失败", ok.error());
  }
  // Records `paid`, not the requested amount, because the next call sums these rows against the
  // per-post limit.
  if (auto ok = store->CreateEnergizeLog(energizer_id, post_id, paid); !ok) {
    return Fail("创建赋能记录失败", ok.error());
  }
  if (auto ok = store->CreateEnergyLog(
          MemberRow(energizer_id, -paid, model::kEnergyEnergize, model::kRelatedPost, post_id,
                    fmt::format("给文章 {} 赋能 {:.1f} 域能", post_id, Display(paid))));
      !ok) {
    return Fail("创建赋能者流水失败", ok.error());
  }
  if (auto ok = store->CreateEnergyLog(
          MemberRow(author_id, share, model::kEnergyEnergized, model::kRelatedPost, post_id,
                    fmt::format("文章 {} 被赋能 +{:.1f} 域能", post_id, Display(share))));
      !ok) {
    return Fail("创建被赋能者流水失败", ok.error());
  }

  // Experience: one point per tenth, within the day's cap.
  const std::string today = Today();
  auto earned = store->GetDailyEnergizeExp(energizer_id, today);
  // With 4 points left today and 10 paid, 4 are gained. The outer max holds the result at 0 if the
  // day's figure already exceeds the cap.
  const std::int64_t gained =
      std::max<std::int64_t>(0, std::min(paid, kDailyExpCap - (earned ? *earned : 0)));
  if (gained > 0) {
    if (auto ok = store->AddDailyExp(energizer_id, today, gained, kDailyExpCap); !ok) {
      return Fail("更新经验汇总失败", ok.error());
    }
    // Runs in the same unit of work as the daily figure, so the member's experience and the
    // allowance used up commit together.
    if (auto ok = levels_.AddExpIn(work, energizer_id, gained); !ok) {
      return Fail("增加经验失败", ok.error());
    }
  }

  // The fund last: its row is the one every movement shares, so it is held
  // for the shortest time.
  if (tax > 0) {
    auto row = FundRow(tax, model::kFundEnergizeTax, model::kRelatedPost, post_id,
                       fmt::format("赋能文章 #{} 税收 {:.1f} 域能，赋能者 uid={}", post_id,
                                   Display(tax), energizer_id));
    if (auto ok = MoveFund(*fund_.WithTx(work.tx()), row, "公户入账失败"); !ok) return ok;
  }
  // Positional: experience gained first, then energy paid. The caller can tell a trimmed payment
  // by comparing the latter with its request.
  result = {gained, paid};
  return {};
}

// Joins the check-in's own transaction. The fund is not involved: this energy is newly issued, not
// transferred.
Result<void> EnergyService::PayCheckIn(db::UnitOfWork& work, std::int64_t user_id) {
  auto store = store_.WithTx(work.tx());
  if (auto ok = store->AddEnergy(user_id, kCheckInEnergy); !ok) {
    return Fail("增加签到域能失败", ok.error());
  }
  // The description spells the amount out as text, so it has to change along with kCheckInEnergy.
  // The other fixed charges in this service have the same tie.
  return store->CreateEnergyLog(
      MemberRow(user_id, kCheckInEnergy, model::kEnergySignIn, "", 0, "每日签到 +1.0 域能"));
}

// Runs in the deletion's transaction. The UPDATE inside AddEnergy locks the author's row by
// itself, which still puts the member before the fund.
Result<void> EnergyService::OnPostDeleted(db::UnitOfWork& work, std::int64_t author_id,
                                          std::int64_t post_id) {
  auto store = store_.WithTx(work.tx());
  if (auto ok = store->AddEnergy(author_id, -kDeletePostCharge); !ok) {
    return Fail("扣减删稿域能失败", ok.error());
  }
  if (auto ok =
          store->CreateEnergyLog(MemberRow(author_id, -kDeletePostCharge, model::kEnergyDeletePost,
                                           model::kRelatedPost, post_id, "删除文章消耗 2.0 域能"));
      !ok) {
    return ok;
  }
  // What the author loses the fund gains, so the charge moves energy and destroys none.
  auto row =
      FundRow(kDeletePostCharge, model::kFundDeletePostDeduction, model::kRelatedPost, post_id,
              fmt::format("用户 uid={} 删除文章 #{} 消耗 2.0 域能", author_id, post_id));
  return MoveFund(*fund_.WithTx(work.tx()), row, "公户入账失败");
}

// For callers without a transaction of their own: opens one and passes it to the overload below.
Result<void> EnergyService::DeductOnRename(std::int64_t user_id) {
  return db::RunUnitOfWork(
      db_, [&](db::UnitOfWork& work) -> Result<void> { return DeductOnRename(work, user_id); });
}

Result<void> EnergyService::DeductOnRename(db::UnitOfWork& work, std::int64_t user_id) {
  auto store = store_.WithTx(work.tx());
  // Locking before the balance test stops a second charge from spending the same energy between
  // the test and the debit.
  auto members = store->LockMembers({user_id});
  if (!members) return Fail("查询用户失败", members.error());
  auto member = members->find(user_id);
  if (member == members->end()) return Fail("查询用户失败", Error("no such member"));
  if (!IsOwner(member->second.role) && member->second.energy < kRenameCharge) {
    return Fail(ErrInsufficientEnergy);
  }
  if (auto ok = store->AddEnergy(user_id, -kRenameCharge); !ok) {
    return Fail("扣减改名域能失败", ok.error());
  }
  if (auto ok = store->CreateEnergyLog(
          MemberRow(user_id, -kRenameCharge, model::kEnergyRename, "", 0, "改名消耗 6.0 域能"));
      !ok) {
    return ok;
  }
  // Related to the member, as there is no post involved; the member's own ledger row leaves that
  // relation empty.
  auto row = FundRow(kRenameCharge, model::kFundRenameDeduction, model::kRelatedUser, user_id,
                     fmt::format("用户 uid={} 改名消耗 6.0 域能", user_id));
  return MoveFund(*fund_.WithTx(work.tx()), row, "公户入账失败");
}

Result<void> EnergyService::RefundOnRenameReject(std::int64_t user_id) {
  return db::RunUnitOfWork(db_, [&](db::UnitOfWork& work) -> Result<void> {
    return RefundOnRenameReject(work, user_id);
  });
}

// Mirrors DeductOnRename with the signs reversed. It returns the current kRenameCharge without
// looking up an earlier charge, so the caller must invoke it once for each rejected rename that
// was paid for.
Result<void> EnergyService::RefundOnRenameReject(db::UnitOfWork& work, std::int64_t user_id) {
  auto store = store_.WithTx(work.tx());
  if (auto ok = store->AddEnergy(user_id, kRenameCharge); !ok) {
    return Fail("返还改名域能失败", ok.error());
  }
  if (auto ok = store->CreateEnergyLog(MemberRow(user_id, kRenameCharge, model::kEnergyRenameRefund,
                                                 "", 0, "改名审核被拒，返还 6.0 域能"));
      !ok) {
    return ok;
  }
  auto row = FundRow(-kRenameCharge, model::kFundRenameRefund, model::kRelatedUser, user_id,
                     fmt::format("用户 uid={} 改名审核被拒，返还 6.0 域能", user_id));
  return MoveFund(*fund_.WithTx(work.tx()), row, "公户出账失败");
}

Result<void> EnergyService::AdminAdjust(std::int64_t operator_uid,
                                        const std::vector<std::int64_t>& user_ids,
                                        std::int64_t amount, const std::string& description,
                                        const std::string& mode) {
  // An empty mode counts as a transfer. Any other value than kModeTransfer adjusts the members and
  // leaves the fund alone.
  const bool transfer = mode.empty() || mode == kModeTransfer;
  const auto n = static_cast<std::int64_t>(user_ids.size());
  // Three ids at 20 each make 60, and the fund moves by -60. At -20 each the total is -60 and the
  // fund receives 60. An id listed twice counts twice, both here and in the loop that credits it.
  const std::int64_t total = n * amount;
  return db::RunUnitOfWork(db_, [&](db::UnitOfWork& work) -> Result<void> {
    auto store = store_.WithTx(work.tx());
    // Members first, then the fund: the order every economy transaction
    // takes its locks in.
    auto members = store->LockMembers(user_ids);
    if (!members) return Fail("查询用户失败", members.error());
    // The whole list is checked before the first write. The message names the missing id, while
    // the error kind remains ErrAdjustUserNotFound for callers to match.
    for (std::int64_t id : user_ids) {
      auto it = members->find(id);
      if (it == members->end() || !it->second.live) {
        return Fail(Error::Kind(fmt::format("用户不存在：uid={}", id), ErrAdjustUserNotFound));
      }
    }
    auto fund = fund_.WithTx(work.tx());
    // Just a positive transfer draws on the fund, so just that case needs a locked balance; a
    // negative one pays in.
    if (transfer && amount > 0) {
      auto balance = fund->LockAndGetBalance();
      if (!balance) return Fail("查询公户余额失败", balance.error());
      if (*balance < total) return Fail(ErrInsufficientFund);
    }
    for (std::int64_t id : user_ids) {
      if (auto ok = store->AddEnergy(id, amount); !ok) {
        return Fail(fmt::format("调整用户 {} 域能失败", id), ok.error());
      }
      model::EnergyLog row = MemberRow(id, amount, model::kEnergyAdminAdjust, "", 0, description);
      row.operator_uid = operator_uid;
      if (auto ok = store->CreateEnergyLog(row); !ok) return Fail("创建调整流水失败", ok.error());
    }
    // Outside a transfer the energy is created or removed, with the members' ledger rows as its
    // record.
    if (!transfer) return {};
    // One fund row covers the whole batch. It can relate to a single member, so it takes the
    // first, and the description gives the count. The `n > 0` tests also keep front() away from an
    // empty list.
    model::FundLog row = FundRow(-total, model::kFundAdminTransfer,
                                 n > 0 ? model::kRelatedUser : "", n > 0 ? user_ids.front() : 0,
                                 fmt::format("管理转出：调整 {} 名用户域能 {:.1f}，说明：{}", n,
                                             Display(total), description));
    row.operator_uid = operator_uid;
    return MoveFund(*fund, row, "公户余额调整失败");
  });
}

Result<EnergyInfo> EnergyService::GetEnergyInfo(std::int64_t user_id, std::int64_t post_id) {
  auto energy = store_.GetEnergy(user_id);
  if (!energy) return Fail(energy.error());
  EnergyInfo info;
  info.energy = *energy;
  // The two secondary figures fall back to 0 when their read fails, whereas a failed balance read
  // fails the call.
  info.daily_energize_exp = store_.GetDailyEnergizeExp(user_id, Today()).value_or(0);
  if (post_id > 0)
    info.post_energize_total = store_.SumUserPostEnergy(user_id, post_id).value_or(0);
  return info;
}

Result<LedgerPage<model::EnergyLog>> EnergyService::GetEnergyLogs(std::int64_t user_id,
                                                                  std::int64_t days,
                                                                  std::int64_t page,
                                                                  std::int64_t page_size) {
  // Zero or negative `days` leaves this empty and lists the whole ledger. Otherwise the window
  // rolls back from the present moment, not from midnight: 7 days start 168 hours ago.
  std::optional<TimePoint> since;
  // Beyond ten years every row is in the window anyway.
  if (days > 0) since = clock_.Now() - std::chrono::hours(24) * std::min<std::int64_t>(days, 3650);
  // Offset and limit are derived from the same raw page_size; passing different values would make
  // pages overlap or skip rows.
  return store_.ListEnergyLogsByUser(user_id, since, common::PageOffset(page, page_size),
                                     common::EffectivePageSize(page_size));
}

Result<LedgerPage<model::EnergyLog>> EnergyService::GetAdminEnergyLogs(const std::string& type,
                                                                       std::int64_t page,
                                                                       std::int64_t page_size) {
  return store_.ListAllEnergyLogs(type, common::PageOffset(page, page_size),
                                  common::EffectivePageSize(page_size));
}

// An unlocked read for display; AdminAdjust reads the balance under a lock instead.
Result<std::int64_t> EnergyService::GetFundBalance() { return fund_.GetBalance(); }

Result<LedgerPage<model::FundLog>> EnergyService::GetFundLogs(const std::string& type,
                                                              std::int64_t page,
                                                              std::int64_t page_size) {
  return fund_.ListLogs(type, common::PageOffset(page, page_size),
                        common::EffectivePageSize(page_size));
}

void to_json(nlohmann::json& j, const EnergyInfo& v) {
  // Sends the balance both ways: 65 tenths give `energy` 65 and `energy_display` 6.5. The cap goes
  // along with the day's figure, so clients need no copy of the constant.
  j = {{"energy", v.energy},
       {"energy_display", Display(v.energy)},
       {"daily_energize_exp", v.daily_energize_exp},
       {"daily_exp_cap", kDailyExpCap},
       {"daily_exp_cap_reached", v.daily_energize_exp >= kDailyExpCap},
       {"post_energize_total", v.post_energize_total}};
}

}  // namespace lv::energy
