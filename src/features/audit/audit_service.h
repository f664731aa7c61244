// Profile changes of ordinary members wait for staff: a rename, a new
// signature or avatar becomes a pending submission, which a reviewer
// approves (the change is applied) or rejects (the member is told, a paid
// rename is refunded, a rejected avatar file is removed). Administrators
// and owners change their profile directly and are never audited.
//
// A member has at most one pending submission per type: a new one rejects
// the older with "用户重新提交" (no notice, no refund). Submissions of one
// member, and of one requested name, run one after the other; a decision
// holds its row, so two reviewers cannot both decide it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "features/audit/audit_repo.h"
#include "model/user.h"

namespace lv::config {
class SiteSettings;
}
namespace lv::db {
class Querier;
class UnitOfWork;
}  // namespace lv::db

namespace lv::audit {

// "审核功能未开启"
extern const Error ErrAuditDisabled;
// "该类型审核未开启，请联系管理员"
extern const Error ErrAuditTypeDisabled;
// "该审核记录已处理"
extern const Error ErrAuditNotPending;

// What a decision touches in the features below audit.
class AuditEffects {
 public:
  virtual ~AuditEffects() = default;
  // The member's one-time task of the same name; failures are logged.
  virtual void CompleteTask(std::int64_t user_id, const std::string& task) = 0;
  [[nodiscard]] virtual Result<bool> HasCompletedTask(db::UnitOfWork& work, std::int64_t user_id,
                                                      const std::string& task) = 0;
  // Gives a rejected paid rename back, in the rejection's unit of work.
  [[nodiscard]] virtual Result<void> RefundRename(db::UnitOfWork& work, std::int64_t user_id) = 0;
  virtual void NotifyApproved(std::int64_t user_id, const std::string& type,
                              std::int64_t submission_id) = 0;
  virtual void NotifyRejected(std::int64_t user_id, const std::string& type,
                              const std::string& message, std::int64_t submission_id) = 0;
  // Removes a stored avatar file no longer used; failures are logged.
  virtual void DeleteAvatarFile(const std::string& url) = 0;
};

// A page of the back-office list.
struct AuditListResult {
  std::vector<model::AuditSubmission> items;
  std::int64_t total = 0;
  std::int64_t page = 1;
};

class AuditService {
 public:
  AuditService(db::Querier& db, const config::AuditConfig& defaults,
               const config::SiteSettings& settings, AuditEffects& effects)
      : db_(db), defaults_(defaults), settings_(settings), effects_(effects) {}

  // True for members below the administrator level.
  [[nodiscard]] Result<bool> ShouldAudit(std::int64_t uid);
  // ErrAuditDisabled or ErrAuditTypeDisabled when `type` cannot be
  // submitted now: checked before work whose only use is a submission.
  [[nodiscard]] Result<void> CheckOpen(const std::string& type) const;
  // ErrAuditDisabled, ErrAuditTypeDisabled, or for a name that a member
  // holds or another member has asked for, accounts::ErrUsernameTaken. The
  // value is stored as given: direct changes check formats.
  [[nodiscard]] Result<void> Submit(std::int64_t uid, const std::string& type,
                                    const std::string& value);
  // The same in the caller's unit of work; `charged` is the energy paid for
  // it in that unit, given back if the submission is rejected.
  [[nodiscard]] Result<void> Submit(db::UnitOfWork& work, std::int64_t uid,
                                    const std::string& type, const std::string& value,
                                    std::int64_t charged = 0);
  // Submits, in the caller's unit of work, the name and the signature that
  // differ from `user`'s (empty ones are not changes); the rename carries
  // `rename_charge`. Any failure fails the unit: nothing stays pending.
  [[nodiscard]] Result<void> SubmitProfileChanges(db::UnitOfWork& work, std::int64_t uid,
                                                  const model::User& user,
                                                  const std::string& username,
                                                  const std::string& bio,
                                                  std::int64_t rename_charge);
  // ErrAuditNotFound, ErrAuditNotPending, accounts::ErrUserNotFound (the
  // reviewer or, on approval, the member), accounts::ErrUsernameTaken (the
  // name was taken meanwhile: the submission stays pending).
  [[nodiscard]] Result<void> Approve(std::int64_t reviewer_uid, std::int64_t id);
  [[nodiscard]] Result<void> Reject(std::int64_t reviewer_uid, std::int64_t id,
                                    const std::string& reason);
  // Page below 1 is 1; a size outside 1..100 is 20.
  [[nodiscard]] Result<AuditListResult> List(const std::string& type, const std::string& status,
                                             std::int64_t page, std::int64_t size);
  [[nodiscard]] Result<std::vector<std::string>> GetPendingTypes(std::int64_t uid);

 private:
  bool TypeDefault(const std::string& type) const;
  [[nodiscard]] Result<void> Review(std::int64_t reviewer_uid, std::int64_t id, bool approved,
                                    const std::string& reason);
  [[nodiscard]] Result<void> ApplyApproval(db::UnitOfWork& work,
                                           const model::AuditSubmission& submission);
  // Whether the member paid for this rename (and a rejection refunds it).
  [[nodiscard]] Result<bool> WasCharged(db::UnitOfWork& work,
                                        const model::AuditSubmission& submission);

  db::Querier& db_;
  const config::AuditConfig& defaults_;
  const config::SiteSettings& settings_;
  AuditEffects& effects_;
};

}  // namespace lv::audit
