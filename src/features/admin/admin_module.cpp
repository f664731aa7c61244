/*
 * Wires the admin feature together and registers its routes. The pages and the API form separate
 * groups, each with its own guards from the core.
 */
#include "features/admin/admin_module.h"

#include "middleware/auth.h"
#include "middleware/route_guards.h"

namespace lv::admin {

// The service gets the user store, the post store and the session manager from other modules,
// which must outlive this one.
AdminModule::AdminModule(const features::Core& core, accounts::AccountsModule& accounts,
                         posts::PostsModule& posts)
    : core_(core), service_(accounts.users(), posts.store(), core.sessions), controller_(service_) {}

void AdminModule::Routes(http::Router& router) {
  using http::Bind;
  const auto& guards = core_.guards;
  auto pages = guards.AdminPages(router, "/admin");
  pages.GET("/", {Bind(controller_, &AdminController::Dashboard)});
  // This role check comes on top of the group's guards and must stand before the handler.
  pages.GET("/users", {middleware::RequirePageRole("admin"),
                       Bind(controller_, &AdminController::UsersPage)});
  auto staff = guards.AdminAPI(router, "/api/admin/users", "admin");
  staff.GET("", {Bind(controller_, &AdminController::ListUsers)});
  staff.PUT("/:uid/status", {Bind(controller_, &AdminController::UpdateUserStatus)});
  staff.POST("/:uid/reset-token", {Bind(controller_, &AdminController::ResetToken)});
}

}  // namespace lv::admin
