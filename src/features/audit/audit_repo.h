// The `audit_submissions` table: members' profile changes waiting for, or
// decided by, a reviewer. Only live rows are read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/user.h"

namespace lv::db {
class Querier;
}

namespace lv::audit {

// "审核记录不存在"
extern const Error ErrAuditNotFound;

struct AuditPage {
  std::vector<model::AuditSubmission> items;
  std::int64_t total = 0;
};

class AuditRepo {
 public:
  explicit AuditRepo(db::Querier& db) : db_(db) {}

  // Inserts member, type, value and status; fills in id and times.
  [[nodiscard]] Result<void> Create(model::AuditSubmission& submission);
  // ErrAuditNotFound when there is none. In a transaction, `for_update`
  // holds the row until it ends, so two reviewers decide one after the
  // other.
  [[nodiscard]] Result<model::AuditSubmission> FindByID(std::int64_t id, bool for_update = false);
  // Writes the decision (status, reviewer, reason) of a pending row; false
  // when the row was no longer pending.
  [[nodiscard]] Result<bool> Decide(const model::AuditSubmission& decided);
  // Rejects the member's pending submissions of `type` with `reason`.
  [[nodiscard]] Result<void> RejectPending(std::int64_t user_id, const std::string& type,
                                           const std::string& reason);
  // Newest first; an empty type or status matches all.
  [[nodiscard]] Result<AuditPage> List(const std::string& type, const std::string& status,
                                       std::int64_t offset, std::int64_t limit);
  // The member's pending submissions, oldest first.
  [[nodiscard]] Result<std::vector<model::AuditSubmission>> FindPendingByUserID(
      std::int64_t user_id);
  // Whether a member other than `excluded_uid` has `value` pending for `type`.
  [[nodiscard]] Result<bool> ExistsPendingByTypeAndValue(const std::string& type,
                                                         const std::string& value,
                                                         std::int64_t excluded_uid);

 private:
  db::Querier& db_;
};

}  // namespace lv::audit
