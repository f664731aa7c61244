// The back office's dashboard and user administration.
#pragma once

#include "http/context.h"

namespace lv::admin {

class AdminService;

class AdminController {
 public:
  explicit AdminController(AdminService& admin) : admin_(admin) {}

  void Dashboard(http::Context& ctx);         // GET /admin/
  void UsersPage(http::Context& ctx);         // GET /admin/users
  void ListUsers(http::Context& ctx);         // GET /api/admin/users
  void UpdateUserStatus(http::Context& ctx);  // PUT /api/admin/users/:uid/status
  void ResetToken(http::Context& ctx);        // POST /api/admin/users/:uid/reset-token

 private:
  AdminService& admin_;
};

}  // namespace lv::admin
