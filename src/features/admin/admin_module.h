// The back office's dashboard and user administration.
#pragma once

#include "features/accounts/accounts_module.h"
#include "features/admin/admin_controller.h"
#include "features/admin/admin_service.h"
#include "features/core.h"
#include "features/posts/posts_module.h"
#include "http/router.h"

namespace lv::admin {

class AdminModule {
 public:
  AdminModule(const features::Core& core, accounts::AccountsModule& accounts,
              posts::PostsModule& posts);
  void Routes(http::Router& router);

 private:
  // Held by reference and read again in Routes, so the core must outlive this object.
  const features::Core& core_;
  // Must stay declared before controller_, which is constructed with a reference to it; members
  // are initialised in declaration order.
  AdminService service_;
  AdminController controller_;
};

}  // namespace lv::admin
