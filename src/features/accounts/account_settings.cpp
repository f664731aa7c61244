// The member's own account changes: profile, password and self-deletion.
// They are AuthService's because they share its password rules and session
// handling with registration and login.
#include <re2/re2.h>

#include "features/accounts/account_errors.h"
#include "features/accounts/auth_service.h"
#include "db/unit_of_work.h"
#include "http/binding.h"
#include "model/user.h"
#include "session/manager.h"

namespace lv::accounts {
namespace {

constexpr std::size_t kMaxUsernameChars = 16;

}  // namespace

// The length comes from http::CharCount rather than size(), because a Han character takes several
// bytes in UTF-8 and the limit is meant per character. The pattern is compiled once, on the first
// call. A name such as "a b" fails on its space, and an empty name fails on the lower bound.
Result<void> ValidateUsername(const std::string& username) {
  static const RE2 pattern(R"(^[\p{Han}a-zA-Z0-9_-]+$)");
  const std::size_t chars = http::CharCount(username);
  if (chars < 1 || chars > kMaxUsernameChars || !RE2::FullMatch(username, pattern)) {
    return Fail(ErrUsernameInvalid);
  }
  return {};
}

Result<model::User> AuthService::GetProfile(std::int64_t uid) { return users_.FindByID(uid); }

namespace {

// Both UpdateProfile overloads run these checks on the store they pass in, so the rules are the
// same inside and outside a transaction.
Result<void> UpdateProfileIn(UserAccountStore& users, std::int64_t uid,
                             const std::string& username, const std::string& bio) {
  auto user = users.FindByID(uid);
  if (!user) return Fail(user.error());
  if (auto ok = ValidateUsername(username); !ok) return ok;
  bool changed = false;
  // The lookup is skipped for an unchanged name, since the member's own row could otherwise answer
  // that it is taken.
  if (username != user->username) {
    auto taken = users.ExistsByUsername(username);
    if (!taken) return Fail(taken.error());
    if (*taken) return Fail(ErrUsernameTaken);
    changed = true;
  }
  if (http::CharCount(bio) > kMaxBioChars) return Fail(ErrBioTooLong);
  changed = changed || bio != user->bio;
  // Saving the same values succeeds without a write, but only after the format and length checks
  // above.
  if (!changed) return {};
  // The unique index still answers a name taken since the check.
  return users.UpdateProfile(uid, username, bio);
}

}  // namespace

Result<void> AuthService::UpdateProfile(std::int64_t uid, const std::string& username,
                                        const std::string& bio) {
  return UpdateProfileIn(users_, uid, username, bio);
}

Result<void> AuthService::UpdateProfile(db::UnitOfWork& work, std::int64_t uid,
                                        const std::string& username, const std::string& bio) {
  // The store bound to the caller's transaction lives until the call returns, which is long
  // enough; the write then commits or rolls back with the caller's other work.
  return UpdateProfileIn(*users_.WithTx(work.tx()), uid, username, bio);
}

Result<void> AuthService::ChangePassword(std::int64_t uid, const std::string& current_password,
                                         const std::string& new_password) {
  auto user = users_.FindByID(uid);
  if (!user) return Fail(user.error());
  auto matched = hasher_.Verify(current_password, user->password_hash);
  if (!matched) return Fail(matched.error());
  if (!*matched) return Fail(ErrWrongPassword);
  // The new password is judged only once the current one has matched, so someone without it learns
  // nothing more than that it was wrong.
  if (auto ok = ValidatePassword(new_password, settings_.PasswordStrength()); !ok) return ok;
  auto hash = hasher_.Hash(new_password);
  if (!hash) return Fail(hash.error());
  if (auto ok = users_.UpdatePasswordHash(uid, *hash); !ok) return ok;
  // Sessions end last: a refused or failed change leaves the member signed in.
  return InvalidateSessions(uid);
}

Result<void> AuthService::DeleteAccount(std::int64_t uid, const std::string& password,
                                        const std::string& reason) {
  auto user = users_.FindByID(uid);
  if (!user) return Fail(user.error());
  // Refused before the password check, so no costly hash comparison is spent on a request that
  // cannot succeed.
  if (user->role == model::kRoleOwner) return Fail(ErrOwnerCannotDelete);
  auto matched = hasher_.Verify(password, user->password_hash);
  if (!matched) return Fail(matched.error());
  if (!*matched) return Fail(ErrWrongPassword);
  if (auto ok = users_.MarkSelfDeleted(uid, reason); !ok) return ok;
  return InvalidateSessions(uid);
}

Result<void> AuthService::InvalidateSessions(std::int64_t uid) {
  // The session manager takes unsigned ids, while accounts use signed ones.
  return sessions_.DestroyByUID(static_cast<std::uint64_t>(uid));
}

}  // namespace lv::accounts
