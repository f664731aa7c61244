#include "features/accounts/accounts_module.h"

#include "base/log.h"
#include "config/config.h"
#include "middleware/route_guards.h"

namespace lv::accounts {
namespace {

// Real hashes and the dummy one share the configured cost, so a login for
// an unknown address takes as long as one for a real account.
std::string DummyHashOrExit(PasswordHasher& hasher) {
  auto hash = MakeDummyHash(hasher);
  if (!hash) log::Fatal(hash.error().message());
  return std::move(*hash);
}

}  // namespace

// Members are built in the order the header declares them, not the order written here. hasher_ and
// auth_settings_ must stay declared before auth_, because its arguments use both and
// DummyHashOrExit already hashes with hasher_.
AccountsModule::AccountsModule(const features::Core& core, UserRepo& users)
    : core_(core),
      users_(users),
      hasher_(core.config.bcrypt.cost),
      auth_settings_(core.settings),
      auth_(users_, hasher_, core.sessions, auth_settings_, DummyHashOrExit(hasher_), core.clock),
      controller_(auth_, core.sessions, core.rate_limiter, core.config, core.settings) {}

void AccountsModule::Routes(http::Router& router) {
  using http::Bind;
  const auto& guards = core_.guards;

  auto pages = guards.Pages(router, "/auth");
  pages.GET("/register", {Bind(controller_, &AuthController::RegisterPage)});
  pages.GET("/login", {Bind(controller_, &AuthController::LoginPage)});
  // The pages' forms when no script runs (the script posts to /api/auth/).
  pages.POST("/register", {Bind(controller_, &AuthController::RegisterForm)});
  pages.POST("/login", {Bind(controller_, &AuthController::LoginForm)});

  auto api = guards.PublicAPI(router, "/api/auth");
  api.POST("/check-email", {Bind(controller_, &AuthController::CheckEmail)});
  api.POST("/register", {Bind(controller_, &AuthController::Register)});
  api.POST("/login", {Bind(controller_, &AuthController::Login)});
  api.POST("/confirm-restore", {Bind(controller_, &AuthController::ConfirmRestore)});
  api.POST("/logout", {Bind(controller_, &AuthController::Logout)});
  api.POST("/refresh", {Bind(controller_, &AuthController::RefreshToken)});
}

}  // namespace lv::accounts
