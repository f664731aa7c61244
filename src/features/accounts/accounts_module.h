// The accounts feature: registration, login and logout, the restore of a
// deleted account, and the pages that go with them.
#pragma once

#include "features/accounts/auth_controller.h"
#include "features/accounts/auth_service.h"
#include "features/accounts/password_hasher.h"
#include "features/accounts/user_repo.h"
#include "features/core.h"
#include "http/router.h"

namespace lv::accounts {

class AccountsModule {
 public:
  // `users` is the application's user store: the session manager reads it
  // too, so it is built before the core. Ends the process when the dummy
  // password hash cannot be made.
  AccountsModule(const features::Core& core, UserRepo& users);

  void Routes(http::Router& router);

  // For the features that build on accounts.
  UserRepo& users() { return users_; }
  AuthService& auth() { return auth_; }

 private:
  const features::Core& core_;
  UserRepo& users_;
  BcryptHasher hasher_;
  SiteAuthSettings auth_settings_;
  AuthService auth_;
  AuthController controller_;
};

}  // namespace lv::accounts
