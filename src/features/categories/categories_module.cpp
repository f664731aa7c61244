/*
 * Builds the category repository, service and controller on the shared core, each holding the one
 * before it, and binds the back-office routes to the controller.
 */
#include "features/categories/categories_module.h"

#include "db/pool.h"
#include "middleware/route_guards.h"

namespace lv::categories {

CategoriesModule::CategoriesModule(const features::Core& core)
    : core_(core), repo_(core.db), service_(repo_), controller_(service_) {}

void CategoriesModule::Routes(http::Router& router) {
  using http::Bind;
  core_.guards.AdminPages(router, "/admin")
      .GET("/categories", {Bind(controller_, &CategoryController::Page)});

  // Routes added through `api` share this one guard; ":id" is read by the controller.
  auto api = core_.guards.AdminAPI(router, "/api/admin/categories", "moderator");
  api.GET("", {Bind(controller_, &CategoryController::List)});
  api.POST("", {Bind(controller_, &CategoryController::Create)});
  api.PUT("/:id", {Bind(controller_, &CategoryController::Update)});
  api.DELETE("/:id", {Bind(controller_, &CategoryController::Delete)});
}

}  // namespace lv::categories
