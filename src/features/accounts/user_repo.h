// The `users` table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "model/user.h"
#include "session/user_lookup.h"

namespace lv::db {
class Querier;
}

namespace lv::accounts {

// The user-name check of name generation.
class UsernameChecker {
 public:
  virtual ~UsernameChecker() = default;
  // Whether any row holds `username`, soft-deleted rows included: the
  // user-name index is unique over all rows.
  [[nodiscard]] virtual Result<bool> ExistsByUsername(const std::string& username) = 0;
};

// The account reads and writes of registration, login and restore. Writes
// name only the columns they change, so concurrent updates of balances and
// counters are never overwritten.
class UserAccountStore : public UsernameChecker {
 public:
  // The same store bound to one open transaction.
  [[nodiscard]] virtual std::unique_ptr<UserAccountStore> WithTx(db::Querier& tx) = 0;
  // The full row for `email`, soft-deleted rows included. A live row is
  // preferred; among rows of equal liveness the lowest id wins. Fails with
  // ErrUserNotFound when no row holds the address.
  [[nodiscard]] virtual Result<model::User> FindByEmailUnscoped(const std::string& email) = 0;
  // Whether a live (not soft-deleted) row holds `email`; accounts in the
  // "deleted" state are live and count.
  [[nodiscard]] virtual Result<bool> ExistsByEmail(const std::string& email) = 0;
  // Inserts email, password_hash, username, role, status and reg_ip of
  // `user`, created_at and updated_at = `now`; every other column takes its
  // default. Returns the stored row. A live row with the same e-mail fails
  // with ErrEmailExists, a taken name with ErrUsernameTaken.
  [[nodiscard]] virtual Result<model::User> Create(const model::User& user, TimePoint now) = 0;
  // Sets last_login_ip, last_login_at and updated_at (= `at`) of the live
  // row `id`; ErrUserNotFound when there is none.
  [[nodiscard]] virtual Result<void> UpdateLoginInfo(std::int64_t id, const std::string& ip,
                                                     TimePoint at) = 0;
  // Undoes a self-deletion: status "active", deleted_at NULL, the login
  // address and time, updated_at = `at`, only while the row's status is
  // still "deleted" (ErrUserNotFound otherwise). The deletion
  // reason is kept. ErrEmailExists when clearing the soft-deletion
  // mark would give the e-mail a second live row.
  [[nodiscard]] virtual Result<void> RestoreDeleted(std::int64_t id, const std::string& ip,
                                                    TimePoint at) = 0;

  // Every column of the live member `id`; ErrUserNotFound otherwise.
  [[nodiscard]] virtual Result<model::User> FindByID(std::int64_t id) = 0;

  // The member's own changes and the approved profile changes. Each writes
  // its columns and updated_at of the live row `id` only, failing with
  // ErrUserNotFound when there is none; a name another row holds fails with
  // ErrUsernameTaken.
  [[nodiscard]] virtual Result<void> UpdateProfile(std::int64_t id, const std::string& username,
                                                   const std::string& bio) = 0;
  [[nodiscard]] virtual Result<void> UpdateUsername(std::int64_t id,
                                                    const std::string& username) = 0;
  [[nodiscard]] virtual Result<void> UpdateBio(std::int64_t id, const std::string& bio) = 0;
  [[nodiscard]] virtual Result<void> UpdateAvatar(std::int64_t id, const std::string& url) = 0;
  [[nodiscard]] virtual Result<void> UpdatePasswordHash(std::int64_t id,
                                                        const std::string& hash) = 0;
  // Status "deleted" with the member's reason; the row stays live, so
  // logging in again offers the restore.
  [[nodiscard]] virtual Result<void> MarkSelfDeleted(std::int64_t id,
                                                     const std::string& reason) = 0;
};

// A page of the staff's user search.
struct UserPage {
  std::vector<model::User> users;
  std::int64_t total = 0;
};

// What a staff status change does to the soft-deletion mark.
enum class DeletionMark { kKeep, kSet, kClear };

class UserRepo final : public session::UserAuthFinder, public UserAccountStore {
 public:
  explicit UserRepo(db::Querier& db) : db_(db) {}

  std::unique_ptr<UserAccountStore> WithTx(db::Querier& tx) override {
    return std::make_unique<UserRepo>(tx);
  }
  Result<model::User> FindByIDForAuth(std::uint64_t id) override;
  Result<void> RevokeSessionsBefore(std::uint64_t id, TimePoint at) override;
  Result<model::User> FindByID(std::int64_t id) override;
  Result<bool> ExistsByUsername(const std::string& username) override;
  Result<model::User> FindByEmailUnscoped(const std::string& email) override;
  Result<bool> ExistsByEmail(const std::string& email) override;
  Result<model::User> Create(const model::User& user, TimePoint now) override;
  Result<void> UpdateLoginInfo(std::int64_t id, const std::string& ip, TimePoint at) override;
  Result<void> RestoreDeleted(std::int64_t id, const std::string& ip, TimePoint at) override;
  Result<void> UpdateProfile(std::int64_t id, const std::string& username,
                             const std::string& bio) override;
  Result<void> UpdateUsername(std::int64_t id, const std::string& username) override;
  Result<void> UpdateBio(std::int64_t id, const std::string& bio) override;
  Result<void> UpdateAvatar(std::int64_t id, const std::string& url) override;
  Result<void> UpdatePasswordHash(std::int64_t id, const std::string& hash) override;
  Result<void> MarkSelfDeleted(std::int64_t id, const std::string& reason) override;

  // Staff's user administration: soft-deleted (locked) rows included.
  [[nodiscard]] Result<model::User> FindByIDUnscoped(std::int64_t id);
  // Whether a live row other than `id` holds `email`.
  [[nodiscard]] Result<bool> ExistsByEmailExclude(const std::string& email, std::int64_t id);
  // Writes status (and the deletion mark) in one statement; a live row that
  // already holds the e-mail makes clearing the mark fail with
  // ErrEmailExists.
  [[nodiscard]] Result<void> SetStatus(std::int64_t id, const std::string& status,
                                       DeletionMark mark);
  // Every row, by id; `keyword` matches inside e-mail or user name, `role`
  // and `status` exactly; empty filters match all.
  [[nodiscard]] Result<UserPage> SearchUsers(const std::string& keyword, const std::string& role,
                                             const std::string& status, std::int64_t offset,
                                             std::int64_t limit);

 private:
  db::Querier& db_;
};

}  // namespace lv::accounts
