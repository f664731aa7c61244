/*
 * Decides what a member's profile change costs and which service carries it out. The price is
 * settled first, from the member's row and the record of completed tasks. The change and the
 * charge then run in one unit of work, and tasks are completed only once that has succeeded on the
 * direct path.
 */
#include "features/settings/profile_change.h"

#include "db/unit_of_work.h"
#include "features/accounts/auth_service.h"
#include "features/audit/audit_service.h"
#include "features/energy/energy_service.h"
#include "features/levels/level_service.h"

namespace lv::settings {

Result<ProfileChangeOutcome> ProfileChange::Apply(const model::User& member, bool reviewed,
                                                  const std::string& username,
                                                  const std::string& bio) {
  const std::int64_t uid = member.id;
  // An empty name or the present one is no rename: from "lin" to "lan" may be charged, "lin" sent
  // again never is.
  const bool rename = !username.empty() && username != member.username;
  std::int64_t charge = 0;
  if (rename) {
    auto renamed_before = levels_.HasCompletedTask(uid, levels::kTaskUsername);
    if (!renamed_before) return Fail(renamed_before.error());
    if (*renamed_before) charge = energy::kRenameCharge;
  }
  auto done = db::RunUnitOfWork(db_, [&](db::UnitOfWork& work) -> Result<void> {
    auto changed = reviewed
                       ? audits_.SubmitProfileChanges(work, uid, member, username, bio, charge)
                       : auth_.UpdateProfile(work, uid, username, bio);
    if (!changed) return changed;
    // The charge last: it holds the community fund's row, which every
    // movement of energy shares, for the shortest time.
    if (charge > 0) return energy_.DeductOnRename(work, uid);
    return {};
  });
  if (!done) return Fail(done.error());
  if (reviewed) return ProfileChangeOutcome::kSubmitted;
  // The results are dropped because the change already stands; a failed task must not be answered
  // as a failed change.
  if (!username.empty()) (void)levels_.CompleteTask(uid, levels::kTaskUsername);
  if (!bio.empty()) (void)levels_.CompleteTask(uid, levels::kTaskBio);
  return ProfileChangeOutcome::kApplied;
}

}  // namespace lv::settings
