/*
 * Decides who may register, log in or undo a self-deletion, and opens the session when they may.
 * Each operation first applies the site settings and the account's state, then the password, then
 * writes the row, and goes through OpenSession last, so a refusal leaves nothing written. Login
 * and ConfirmRestore answer their early refusals only after DummyCompare, which stands in for the
 * real comparison. The free functions hold the password policy and the username generator, and
 * ValidatePassword combines the class count with the weak-sequence test.
 */
#include "features/accounts/auth_service.h"

#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "config/site_settings.h"
#include "features/accounts/account_errors.h"
#include "model/roles.h"
#include "model/user.h"
#include "session/manager.h"

namespace lv::accounts {
namespace {

// Counted in bytes, not characters: three Han characters of three bytes each make 9 and satisfy
// it.
constexpr int kMinPasswordBytes = 8;
constexpr int kUsernameLength = 10;
constexpr int kDefaultUsernameAttempts = 20;
// 36 characters. The cut-off in RandomUsername is a multiple of this size, so changing the
// alphabet means changing that limit too.
constexpr std::string_view kUsernameAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

// Three adjacent keys of any of these rows (both directions are listed).
constexpr std::array<std::string_view, 6> kKeyboardRows = {"qwertyuiop", "asdfghjkl", "zxcvbnm",
                                                           "poiuytrewq", "lkjhgfdsa", "mnbvcxz"};
// Keyboard columns; entries shorter than three keys are never tested.
constexpr std::array<std::string_view, 19> kKeyboardColumns = {
    "qaz", "wsx", "edc", "rfv", "tgb", "yhn", "ujm", "ik", "ol", "p",
    "zaq", "xsw", "cde", "vfr", "bgt", "nhy", "mju", "ki", "lo"};

// UTF-8 text as code points; a byte that starts no valid sequence becomes
// U+FFFD on its own.
std::vector<char32_t> CodePoints(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    // The leading bits give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is
    // 4. Anything else, a stray continuation byte included, gives 0 and is rejected below.
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    // Keeps the payload bits of the first byte; each continuation byte then adds six. For C3 A9
    // that is 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    // Tests that the whole sequence fits before the loop reads ahead, so text cut off in
    // mid-character is not read past its end.
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Moves on by one byte only, so the next byte gets its own chance: C3 41 becomes U+FFFD
      // followed by "A".
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

// Folds ASCII only and does not depend on the locale; other code points pass unchanged.
char32_t Lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Whether `text` (code points) contains the ASCII `needle`.
bool Contains(const std::vector<char32_t>& text, std::string_view needle) {
  // `needle` must be ASCII, because each of its bytes is compared with one whole code point.
  if (needle.size() > text.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    bool match = true;
    for (std::size_t k = 0; match && k < needle.size(); ++k) {
      match = text[i + k] == static_cast<char32_t>(needle[k]);
    }
    if (match) return true;
  }
  return false;
}

// Expects text already lower-cased, as the tables hold lower-case keys only.
bool HasKeyboardSequence(const std::vector<char32_t>& text) {
  for (std::string_view row : kKeyboardRows) {
    // Slides a window of three along the row: "qwertyuiop" yields "qwe", "wer" and so on up to
    // "iop". Writing the bound as i + 3 avoids an unsigned subtraction that could wrap.
    for (std::size_t i = 0; i + 3 <= row.size(); ++i) {
      if (Contains(text, row.substr(i, 3))) return true;
    }
  }
  for (std::string_view column : kKeyboardColumns) {
    if (column.size() >= 3 && Contains(text, column)) return true;
  }
  return false;
}

bool IsOwner(const model::User& user) { return model::HasMinRole(user.role, model::kRoleOwner); }

// Locking soft-deletes the row; any soft-deleted row is closed to login.
bool IsClosed(const model::User& user) {
  return user.status == model::kUserLocked || user.deleted_at.has_value();
}

}  // namespace

bool SiteAuthSettings::IsMaintenanceEnabled() const { return settings_.IsMaintenanceEnabled(); }
bool SiteAuthSettings::IsRegistrationEnabled() const { return settings_.IsRegistrationEnabled(); }
std::string SiteAuthSettings::PasswordStrength() const { return settings_.PasswordStrength(); }

// Counts classes, not characters: "Abc12345" has lower-case, upper-case and digit, so it passes
// for 3 and fails for 4. With `n` at 0 even an empty password passes.
bool HasAtLeastN(const std::string& password, int n) {
  bool lower = false, upper = false, digit = false, symbol = false;
  for (char ch : password) {
    if (ch >= 'a' && ch <= 'z') {
      lower = true;
    } else if (ch >= 'A' && ch <= 'Z') {
      upper = true;
    } else if (ch >= '0' && ch <= '9') {
      digit = true;
    } else {
      symbol = true;  // every byte of a non-ASCII character lands here
    }
  }
  return int{lower} + int{upper} + int{digit} + int{symbol} >= n;
}

bool IsWeakSequence(const std::string& password) {
  std::vector<char32_t> cps = CodePoints(password);
  if (cps.size() <= 2) return false;
  // Folding comes first so that mixed case hides nothing: "aBc" is tested as "abc".
  for (auto& c : cps) c = Lower(c);
  // Looks at each run of three neighbours: "aaa", "abc" and "321" are caught, while "135" is not
  // because its steps are 2.
  for (std::size_t i = 0; i + 2 < cps.size(); ++i) {
    char32_t a = cps[i], b = cps[i + 1], c = cps[i + 2];
    if (a == b && b == c) return true;
    if (b == a + 1 && c == b + 1) return true;
    if (a == b + 1 && b == c + 1) return true;
  }
  return HasKeyboardSequence(cps);
}

// Combines length, character classes and weak sequences into one verdict. "Abcd1234" passes
// "medium" with its three classes but fails "high", since "abc" is a weak run.
Result<void> ValidatePassword(const std::string& password, const std::string& level) {
  // These starting values are the "medium" policy, which is why an unknown level needs no branch
  // of its own.
  int classes = 2;
  bool weak_allowed = true;
  if (level == "low") {
    // No classes are required here, but the minimum length below still applies.
    classes = 0;
  } else if (level == "high") {
    classes = 3;
    weak_allowed = false;
  } else if (level == "very_high") {
    classes = 4;
    weak_allowed = false;
  }
  if (static_cast<int>(password.size()) < kMinPasswordBytes || !HasAtLeastN(password, classes) ||
      (!weak_allowed && IsWeakSequence(password))) {
    return Fail(ErrWeakPassword);
  }
  return {};
}

// Draws blocks of 32 random bytes until enough of them are usable. A `length` of 0 or less gives
// an empty name without drawing.
Result<std::string> RandomUsername(int length) {
  // Bytes of 252 and above are dropped so every character is equally likely
  // (252 = 7 * 36).
  constexpr unsigned kLimit = 252;
  std::string name;
  while (static_cast<int>(name.size()) < length) {
    std::array<unsigned char, 32> buf;
    // RAND_bytes reports success as 1 only. `buf` is not initialized, so going on after any other
    // result would build names from indeterminate bytes.
    if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) {
      return Fail("生成随机数失败");
    }
    for (unsigned char b : buf) {
      if (b < kLimit && static_cast<int>(name.size()) < length) {
        // Each character comes from seven byte values, for example 0, 36, 72 and so on up to 216
        // for "a". Bytes 252 to 255 would give "a" to "d" an eighth.
        name.push_back(kUsernameAlphabet[b % kUsernameAlphabet.size()]);
      }
    }
  }
  return name;
}

// A name found free is not reserved. Another registration can take it before the row is written,
// and then the insert decides.
Result<std::string> GenerateUsername(UsernameChecker& checker, int attempts) {
  if (attempts <= 0) attempts = kDefaultUsernameAttempts;
  for (int i = 0; i < attempts; ++i) {
    auto name = RandomUsername(kUsernameLength);
    if (!name) return Fail(name.error());
    auto taken = checker.ExistsByUsername(*name);
    // A failed lookup ends the search at once, because treating it as "free" or "taken" would be a
    // guess.
    if (!taken) return Fail(taken.error());
    if (!*taken) return name;
  }
  return Fail("生成用户名失败，请重试");
}

AuthService::AuthService(UserAccountStore& users, PasswordHasher& hasher,
                         session::Manager& sessions, const AuthSettings& settings,
                         std::string dummy_hash, const Clock& clock)
    : users_(users),
      hasher_(hasher),
      sessions_(sessions),
      settings_(settings),
      dummy_hash_(std::move(dummy_hash)),
      clock_(clock) {}

void AuthService::DummyCompare(const std::string& password) {
  // Only the time it takes matters; a busy gate refuses real ones alike.
  (void)hasher_.Verify(password, dummy_hash_);
}

// An unknown address is refused like a non-owner, so during maintenance both get the same error.
bool AuthService::RefusedByMaintenance(const model::User* user) const {
  return settings_.IsMaintenanceEnabled() && (user == nullptr || !IsOwner(*user));
}

// Cuts off what is finer than a microsecond: .123456789 becomes .123456.
TimePoint AuthService::Now() const {
  return std::chrono::time_point_cast<std::chrono::microseconds>(clock_.Now());
}

// The common last step of registration, login and restore. `user` is taken by value so the outcome
// can own it.
Result<AuthOutcome> AuthService::OpenSession(model::User user, bool remember_me,
                                             const ClientInfo& client) {
  auto sid = sessions_.Create(user, remember_me, client.ip, client.user_agent);
  if (!sid) return Fail("创建会话失败", sid.error());
  // The move has to come after sessions_.Create, which still reads `user`.
  return AuthOutcome{std::move(user), std::move(*sid)};
}

Result<AuthOutcome> AuthService::Register(const std::string& email, const std::string& password,
                                          const std::string& confirm_password, bool remember_me,
                                          const ClientInfo& client) {
  // The site-wide switches come before any look at the input, so a closed site gives the same
  // answer for every password and address.
  if (settings_.IsMaintenanceEnabled()) return Fail(ErrMaintenanceMode);
  if (!settings_.IsRegistrationEnabled()) return Fail(ErrRegistrationDisabled);
  // The request rules check this too; a second check costs nothing.
  if (password != confirm_password) return Fail(common::ErrInvalidParam);
  if (auto ok = ValidatePassword(password, settings_.PasswordStrength()); !ok) {
    return Fail(ok.error());
  }
  auto exists = users_.ExistsByEmail(email);
  if (!exists) return Fail(exists.error());
  if (*exists) return Fail(ErrEmailExists);

  // Hashing waits until the policy and the address have passed, so a refused request does not
  // spend a hash.
  auto hash = hasher_.Hash(password);
  if (!hash) return Fail(hash.error());
  auto name = GenerateUsername(users_, kDefaultUsernameAttempts);
  if (!name) return Fail(name.error());

  model::User user;
  user.email = email;
  user.password_hash = std::move(*hash);
  user.username = std::move(*name);
  user.role = model::kRoleUser;
  user.status = model::kUserActive;
  user.reg_ip = client.ip;
  // A concurrent registration of the same address or name fails here on
  // the unique indexes.
  auto created = users_.Create(user, Now());
  if (!created) return Fail(created.error());
  // Uses the row returned by the store, not the local `user`, so the session is opened for the
  // member as created.
  return OpenSession(std::move(*created), remember_me, client);
}

Result<AuthOutcome> AuthService::Login(const std::string& email, const std::string& password,
                                       bool remember_me, const ClientInfo& client) {
  auto found = users_.FindByEmailUnscoped(email);
  // A failed lookup is a server error, not wrong credentials.
  if (!found && !found.error().Is(ErrUserNotFound)) return Fail(found.error());
  // Points into `found`, so the fields set through `found` below belong to the same object. Do not
  // read it after `*found` has been moved out.
  const model::User* user = found ? &*found : nullptr;

  if (RefusedByMaintenance(user)) {
    DummyCompare(password);
    return Fail(ErrMaintenanceMode);
  }
  if (user == nullptr) {
    DummyCompare(password);
    return Fail(ErrInvalidCred);
  }
  // Closed rows are refused before the password is looked at, whether it is right or wrong.
  if (IsClosed(*user)) {
    DummyCompare(password);
    return Fail(ErrUserLocked);
  }
  auto matched = hasher_.Verify(password, user->password_hash);
  if (!matched) return Fail(matched.error());
  if (!*matched) return Fail(ErrInvalidCred);
  // Must stay behind the password check; placed earlier, it would tell anyone that the address
  // belongs to a self-deleted account. A row gets here only without deleted_at, since IsClosed has
  // stopped the rest.
  if (user->status == model::kUserDeleted) return Fail(ErrNeedsConfirmRestore);

  // Taken once and used for both the row and the returned member; a second call to Now() could
  // give a different time.
  const TimePoint now = Now();
  if (auto ok = users_.UpdateLoginInfo(user->id, client.ip, now); !ok) return Fail(ok.error());
  found->last_login_ip = client.ip;
  found->last_login_at = now;
  found->updated_at = now;
  return OpenSession(std::move(*found), remember_me, client);
}

// Follows the order of Login, but goes on only for a self-deleted account and reactivates it
// before opening the session.
Result<AuthOutcome> AuthService::ConfirmRestore(const std::string& email,
                                                const std::string& password, bool remember_me,
                                                const ClientInfo& client) {
  auto found = users_.FindByEmailUnscoped(email);
  if (!found && !found.error().Is(ErrUserNotFound)) return Fail(found.error());
  const model::User* user = found ? &*found : nullptr;

  // Restoring opens a session, so it obeys maintenance mode like login.
  if (RefusedByMaintenance(user)) {
    DummyCompare(password);
    return Fail(ErrMaintenanceMode);
  }
  // Folds unknown and closed accounts into one error, where Login keeps ErrUserLocked apart.
  if (user == nullptr || IsClosed(*user)) {
    DummyCompare(password);
    return Fail(ErrInvalidCred);
  }
  // The password is checked before the state is told, so the answer says
  // nothing about an account to someone who does not own it.
  auto matched = hasher_.Verify(password, user->password_hash);
  if (!matched) return Fail(matched.error());
  if (!*matched) return Fail(ErrInvalidCred);
  if (user->status != model::kUserDeleted) return Fail(ErrUserNotFound);

  const TimePoint now = Now();
  if (auto ok = users_.RestoreDeleted(user->id, client.ip, now); !ok) return Fail(ok.error());
  // Brings the loaded copy in line with the restored row, so that the session and the outcome see
  // an active member and not the state read before the restore.
  found->status = model::kUserActive;
  found->deleted_at.reset();
  found->last_login_ip = client.ip;
  found->last_login_at = now;
  found->updated_at = now;
  return OpenSession(std::move(*found), remember_me, client);
}

Result<bool> AuthService::CheckEmail(const std::string& email) {
  return users_.ExistsByEmail(email);
}

}  // namespace lv::accounts
