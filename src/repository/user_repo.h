// The `users` table.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "model/user.h"

namespace lv::db {
class Querier;
}

namespace lv::repository {

// The user lookup of session validation.
class UserAuthFinder {
 public:
  virtual ~UserAuthFinder() = default;
  // id, email, username, avatar, role, status and exp of a user that is not
  // soft-deleted. Fails with common::ErrUserNotFound when there is no such
  // user; any other error means the database failed.
  [[nodiscard]] virtual Result<model::User> FindByIDForAuth(std::uint64_t id) = 0;
};

class UserRepo final : public UserAuthFinder {
 public:
  explicit UserRepo(db::Querier& db) : db_(db) {}

  Result<model::User> FindByIDForAuth(std::uint64_t id) override;

 private:
  db::Querier& db_;
};

}  // namespace lv::repository
