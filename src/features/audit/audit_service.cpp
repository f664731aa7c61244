/*
 * Takes profile changes into a queue of pending submissions and carries out the reviewers'
 * decisions on them. A submission passes the site switches, then takes its locks, replaces the
 * member's older pending row and inserts the new one. Both verdicts go through one routine that
 * locks the row, applies the change or the refund, and writes the decision last. Database work
 * shares one unit of work, so a failure at a late step also undoes the earlier ones. Notices, task
 * completion and file removal wait for the commit, because they could not be taken back after a
 * rollback.
 */
#include "features/audit/audit_service.h"

#include "common/paging.h"
#include "config/site_settings.h"
#include "db/locks.h"
#include "db/unit_of_work.h"
#include "features/accounts/account_errors.h"
#include "features/accounts/user_repo.h"
#include "model/roles.h"

namespace lv::audit {

const Error ErrAuditDisabled("审核功能未开启");
const Error ErrAuditTypeDisabled("该类型审核未开启，请联系管理员");
const Error ErrAuditNotPending("该审核记录已处理");

namespace {

constexpr char kSupersededReason[] = "用户重新提交";
// Begins with its own full stop because it is joined directly to the reviewer's reason.
constexpr char kRefundedSuffix[] = "。扣除的域能已被返还";

}  // namespace

// The role is read afresh from the store, and the comparison is strict: a member exactly at the
// administrator level gets false. A failed lookup is returned as an error, so callers must not
// read it as "no audit needed".
Result<bool> AuditService::ShouldAudit(std::int64_t uid) {
  auto user = accounts::UserRepo(db_).FindByID(uid);
  if (!user) return Fail(user.error());
  return model::RoleLevel(user->role) < model::RoleLevel(model::kRoleAdmin);
}

// The configured fallback handed to the site settings for one type. A type without its own default
// counts as enabled.
bool AuditService::TypeDefault(const std::string& type) const {
  if (type == model::kAuditUsername) return defaults_.username_audit;
  if (type == model::kAuditAvatar) return defaults_.avatar_audit;
  if (type == model::kAuditBio) return defaults_.bio_audit;
  return true;
}

Result<void> AuditService::CheckOpen(const std::string& type) const {
  // The global switch comes first: with both switches off the caller sees ErrAuditDisabled, not
  // the error of the type.
  if (!settings_.IsAuditEnabled()) return Fail(ErrAuditDisabled);
  if (!settings_.IsAuditTypeEnabled(type, TypeDefault(type))) return Fail(ErrAuditTypeDisabled);
  return {};
}

Result<void> AuditService::Submit(std::int64_t uid, const std::string& type,
                                  const std::string& value) {
  // Checked here so that a closed audit opens no unit of work. The overload below checks again
  // because it is also called directly.
  if (auto ok = CheckOpen(type); !ok) return ok;
  return db::RunUnitOfWork(db_, [&](db::UnitOfWork& work) -> Result<void> {
    return Submit(work, uid, type, value);
  });
}

Result<void> AuditService::Submit(db::UnitOfWork& work, std::int64_t uid, const std::string& type,
                                  const std::string& value, std::int64_t charged) {
  if (auto ok = CheckOpen(type); !ok) return ok;
  // One member's submissions in turn (one pending per type), and one
  // requested name in turn (two members cannot both ask for it).
  if (auto ok = db::LockUntilCommit(work.tx(), "audit-member:" + std::to_string(uid)); !ok) {
    return ok;
  }
  AuditRepo audits(work.tx());
  if (type == model::kAuditUsername) {
    // Taken before the two lookups: a second member asking for the same name waits here, then
    // finds the first one's pending row.
    if (auto ok = db::LockUntilCommit(work.tx(), "audit-username:" + value); !ok) return ok;
    auto held = accounts::UserRepo(work.tx()).ExistsByUsername(value);
    if (!held) return Fail(held.error());
    // The uid leaves the member's own pending request out, so asking again for the same name is
    // not refused as taken.
    auto asked = audits.ExistsPendingByTypeAndValue(type, value, uid);
    if (!asked) return Fail(asked.error());
    if (*held || *asked) return Fail(accounts::ErrUsernameTaken);
  }
  // Has to run before Create, or the new row would be rejected along with the old one.
  if (auto ok = audits.RejectPending(uid, type, kSupersededReason); !ok) return ok;
  model::AuditSubmission submission;
  submission.user_id = uid;
  submission.audit_type = type;
  submission.new_value = value;
  submission.charged_energy = charged;
  return audits.Create(submission);
}

// Example: with the stored name "amy" and bio "hi", the input "amy" and "hello" submits only the
// bio, and rename_charge goes unused. The rename goes first, and its failure returns before the
// bio is tried. The caller must pass the error on so that its unit of work fails too.
Result<void> AuditService::SubmitProfileChanges(db::UnitOfWork& work, std::int64_t uid,
                                                const model::User& user,
                                                const std::string& username,
                                                const std::string& bio,
                                                std::int64_t rename_charge) {
  if (!username.empty() && username != user.username) {
    if (auto ok = Submit(work, uid, model::kAuditUsername, username, rename_charge); !ok) {
      return ok;
    }
  }
  if (!bio.empty() && bio != user.bio) return Submit(work, uid, model::kAuditBio, bio);
  return {};
}

Result<void> AuditService::Approve(std::int64_t reviewer_uid, std::int64_t id) {
  return Review(reviewer_uid, id, true, "");
}

Result<void> AuditService::Reject(std::int64_t reviewer_uid, std::int64_t id,
                                  const std::string& reason) {
  return Review(reviewer_uid, id, false, reason);
}

Result<void> AuditService::Review(std::int64_t reviewer_uid, std::int64_t id, bool approved,
                                  const std::string& reason) {
  return db::RunUnitOfWork(db_, [&](db::UnitOfWork& work) -> Result<void> {
    AuditRepo audits(work.tx());
    // The row lock makes a second reviewer wait. Once the first decision is committed, the status
    // check below sees it and answers ErrAuditNotPending.
    auto submission = audits.FindByID(id, /*for_update=*/true);
    if (!submission) return Fail(submission.error());
    if (submission->status != model::kAuditPending) return Fail(ErrAuditNotPending);
    auto reviewer = accounts::UserRepo(work.tx()).FindByID(reviewer_uid);
    if (!reviewer) return Fail(reviewer.error());
    // Changes gather in this copy, and the row itself is written only by Decide at the end.
    model::AuditSubmission decided = *submission;
    decided.reviewed_by = reviewer_uid;
    decided.reviewer_name = reviewer->username;
    const std::int64_t member = decided.user_id;
    const std::string type = decided.audit_type;
    if (approved) {
      decided.status = model::kAuditApproved;
      if (auto ok = ApplyApproval(work, decided); !ok) return ok;
      work.AfterCommit([this, member, type, id] { effects_.NotifyApproved(member, type, id); });
    } else {
      decided.status = model::kAuditRejected;
      decided.reject_reason = reason;
      // Only the notice gets the refund suffix; reject_reason keeps the bare reason. A refunded
      // rename rejected with "x" stores "x" and sends "x。扣除的域能已被返还".
      std::string message = reason;
      if (type == model::kAuditUsername) {
        auto charged = WasCharged(work, decided);
        if (!charged) return Fail(charged.error());
        if (*charged) {
          if (auto ok = effects_.RefundRename(work, member); !ok) return ok;
          message += kRefundedSuffix;
        }
      }
      // The callback runs after this lambda's locals are gone, so it captures copies.
      const std::string value = decided.new_value;
      work.AfterCommit([this, member, type, message, id, value] {
        effects_.NotifyRejected(member, type, message, id);
        if (type == model::kAuditAvatar) effects_.DeleteAvatarFile(value);
      });
    }
    auto written = audits.Decide(decided);
    if (!written) return Fail(written.error());
    // A false result means that no pending row was updated. Failing here, instead of returning
    // success, also undoes the profile change or refund made above.
    if (!*written) return Fail(ErrAuditNotPending);
    return {};
  });
}

Result<bool> AuditService::WasCharged(db::UnitOfWork& work,
                                      const model::AuditSubmission& submission) {
  // A recorded 0 means free and differs from no record: 0 gives false, 5 gives true, and only an
  // absent value goes on to the task lookup.
  if (submission.charged_energy) return *submission.charged_energy > 0;
  // Submissions from before the charge was recorded on them: a rename was
  // charged exactly when the free first one was used up.
  return effects_.HasCompletedTask(work, submission.user_id, model::kAuditUsername);
}

Result<void> AuditService::ApplyApproval(db::UnitOfWork& work,
                                         const model::AuditSubmission& submission) {
  accounts::UserRepo users(work.tx());
  auto member = users.FindByID(submission.user_id);
  if (!member) return Fail(member.error());
  const std::string& value = submission.new_value;
  Result<void> applied;
  if (submission.audit_type == model::kAuditAvatar) {
    applied = users.UpdateAvatar(member->id, value);
    // The old file goes only when it is really replaced. If the approved value equals the current
    // avatar, deleting it would remove the file still in use.
    if (applied && !member->avatar.empty() && member->avatar != value) {
      work.AfterCommit([this, old = member->avatar] { effects_.DeleteAvatarFile(old); });
    }
  } else if (submission.audit_type == model::kAuditUsername) {
    // Checked again because the name may have been taken between submission and approval.
    auto taken = users.ExistsByUsername(value);
    if (!taken) return Fail(taken.error());
    if (*taken) return Fail(accounts::ErrUsernameTaken);
    applied = users.UpdateUsername(member->id, value);
  } else {
    // This branch takes every remaining type, so a new type needs its own branch before it.
    applied = users.UpdateBio(member->id, value);
  }
  if (!applied) return applied;
  work.AfterCommit([this, uid = member->id, task = submission.audit_type] {
    effects_.CompleteTask(uid, task);
  });
  return {};
}

Result<AuditListResult> AuditService::List(const std::string& type, const std::string& status,
                                           std::int64_t page, std::int64_t size) {
  // The corrected page is also the one reported back: a request for page -2 reads and returns page
  // 1.
  if (page < 1) page = 1;
  auto found = AuditRepo(db_).List(type, status, common::PageOffset(page, size),
                                   common::EffectivePageSize(size));
  if (!found) return Fail(found.error());
  return AuditListResult{std::move(found->items), found->total, page};
}

Result<std::vector<std::string>> AuditService::GetPendingTypes(std::int64_t uid) {
  auto pending = AuditRepo(db_).FindPendingByUserID(uid);
  if (!pending) return Fail(pending.error());
  std::vector<std::string> types;
  for (const auto& s : *pending) types.push_back(s.audit_type);
  return types;
}

}  // namespace lv::audit
