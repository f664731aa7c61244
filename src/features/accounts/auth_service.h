// Registration, login and the undoing of a self-deletion: password policy,
// account states, maintenance mode and timing-safe password checks. Each
// successful operation also opens the member's session.
//
// Every login and restore costs exactly one password comparison, also for
// an address that is not registered (compared against the dummy hash), so
// response times do not reveal which addresses exist.
#pragma once

#include <cstdint>
#include <string>

#include "base/clock.h"
#include "base/error.h"
#include "features/accounts/password_hasher.h"
#include "features/accounts/user_repo.h"
#include "model/user.h"

namespace lv::config {
class SiteSettings;
}
namespace lv::db {
class UnitOfWork;
}
namespace lv::session {
class Manager;
}

namespace lv::accounts {

// The site settings these rules read.
class AuthSettings {
 public:
  virtual ~AuthSettings() = default;
  virtual bool IsMaintenanceEnabled() const = 0;
  virtual bool IsRegistrationEnabled() const = 0;
  // "low", "medium", "high" or "very_high".
  virtual std::string PasswordStrength() const = 0;
};

// AuthSettings over the site settings store.
class SiteAuthSettings final : public AuthSettings {
 public:
  explicit SiteAuthSettings(const config::SiteSettings& settings) : settings_(settings) {}
  bool IsMaintenanceEnabled() const override;
  bool IsRegistrationEnabled() const override;
  std::string PasswordStrength() const override;

 private:
  const config::SiteSettings& settings_;
};

// The caller's address (already resolved through trusted proxies) and
// "User-Agent", recorded on the row and the session.
struct ClientInfo {
  std::string ip;
  std::string user_agent;
};

// The member as stored after the operation, and the new session's id.
struct AuthOutcome {
  model::User user;
  std::string session_id;
};

// Checks `password` against the policy `level`; any level other than the
// four known ones counts as "medium". Fails with ErrWeakPassword.
[[nodiscard]] Result<void> ValidatePassword(const std::string& password, const std::string& level);
// True when at least `n` of the four classes occur: ASCII lower-case, ASCII
// upper-case, ASCII digit, and symbol (anything else, spaces and non-Latin
// letters included).
bool HasAtLeastN(const std::string& password, int n);
// True when the lower-cased password (as Unicode characters) holds a
// character three times in a row, three code points ascending or
// descending by one, three adjacent keys of a keyboard row or a
// three-key keyboard column. Passwords of two characters or fewer are
// never weak.
bool IsWeakSequence(const std::string& password);

// The signature's limit in characters.
inline constexpr std::size_t kMaxBioChars = 128;

// 1 to 16 characters, each a Han character, an ASCII letter or digit, "_"
// or "-"; fails with ErrUsernameInvalid.
[[nodiscard]] Result<void> ValidateUsername(const std::string& username);

// `length` characters drawn uniformly from a-z and 0-9 with the secure
// random source.
[[nodiscard]] Result<std::string> RandomUsername(int length);
// A free 10-character name: up to `attempts` draws (0 or less means 20),
// each checked with ExistsByUsername. A lookup error is returned; when
// every draw is taken, fails with "生成用户名失败，请重试".
[[nodiscard]] Result<std::string> GenerateUsername(UsernameChecker& checker, int attempts);

class AuthService {
 public:
  // `dummy_hash` comes from MakeDummyHash with the same hasher.
  AuthService(UserAccountStore& users, PasswordHasher& hasher, session::Manager& sessions,
              const AuthSettings& settings, std::string dummy_hash,
              const Clock& clock = SystemClock::Instance());

  // A new active member with a generated name. Fails with
  // ErrMaintenanceMode, ErrRegistrationDisabled, ErrInvalidParam
  // (confirmation differs), ErrWeakPassword or ErrEmailExists; other errors
  // come from the database, the hasher or the session store.
  [[nodiscard]] Result<AuthOutcome> Register(const std::string& email, const std::string& password,
                                             const std::string& confirm_password, bool remember_me,
                                             const ClientInfo& client);

  // Fails with ErrMaintenanceMode (non-owners while maintenance is
  // on), ErrInvalidCred, ErrUserLocked (locked or otherwise soft-deleted
  // rows; same text as ErrInvalidCred) or ErrNeedsConfirmRestore (a
  // self-deleted account with the right password: no session is made).
  [[nodiscard]] Result<AuthOutcome> Login(const std::string& email, const std::string& password,
                                          bool remember_me, const ClientInfo& client);

  // Undoes a self-deletion after checking the password. Fails with
  // ErrMaintenanceMode, ErrInvalidCred (unknown address, locked
  // account, wrong password), ErrUserNotFound (right password, but the
  // account is not in the "deleted" state) or ErrEmailExists (the address
  // now belongs to another live account).
  [[nodiscard]] Result<AuthOutcome> ConfirmRestore(const std::string& email,
                                                   const std::string& password, bool remember_me,
                                                   const ClientInfo& client);

  // Whether a live account holds `email`.
  [[nodiscard]] Result<bool> CheckEmail(const std::string& email);

  // The member's own account, from the settings pages. Each loads the live
  // row first (ErrUserNotFound) and writes only the columns it changes.
  [[nodiscard]] Result<model::User> GetProfile(std::int64_t uid);
  // A direct change (staff): the name must pass ValidateUsername and be
  // free (ErrUsernameTaken), the signature at most kMaxBioChars
  // characters (ErrBioTooLong). Nothing changed writes nothing.
  [[nodiscard]] Result<void> UpdateProfile(std::int64_t uid, const std::string& username,
                                           const std::string& bio);
  // The same in the caller's unit of work (a paid rename commits with its
  // charge).
  [[nodiscard]] Result<void> UpdateProfile(db::UnitOfWork& work, std::int64_t uid,
                                           const std::string& username, const std::string& bio);
  // ErrWrongPassword, or ErrWeakPassword with the policy's message; on
  // success every session of the member ends, this browser's too.
  [[nodiscard]] Result<void> ChangePassword(std::int64_t uid, const std::string& current_password,
                                            const std::string& new_password);
  // ErrOwnerCannotDelete (the owner must hand the site over first),
  // ErrWrongPassword; on success the status is "deleted" with the reason
  // and every session of the member ends.
  [[nodiscard]] Result<void> DeleteAccount(std::int64_t uid, const std::string& password,
                                           const std::string& reason);
  [[nodiscard]] Result<void> InvalidateSessions(std::int64_t uid);

  bool IsRegistrationEnabled() const { return settings_.IsRegistrationEnabled(); }

 private:
  // The comparison made when there is no real hash to compare against.
  void DummyCompare(const std::string& password);
  // Whether maintenance mode refuses `user` (nullptr: unknown address).
  bool RefusedByMaintenance(const model::User* user) const;
  // The current time at the database's precision, so returned rows equal
  // stored ones.
  TimePoint Now() const;
  [[nodiscard]] Result<AuthOutcome> OpenSession(model::User user, bool remember_me,
                                                const ClientInfo& client);

  UserAccountStore& users_;
  PasswordHasher& hasher_;
  session::Manager& sessions_;
  const AuthSettings& settings_;
  const std::string dummy_hash_;
  const Clock& clock_;
};

}  // namespace lv::accounts
