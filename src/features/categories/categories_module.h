// The categories feature: the category tree and its back-office page and API.
#pragma once

#include "features/categories/category_controller.h"
#include "features/categories/category_repo.h"
#include "features/categories/category_service.h"
#include "features/core.h"
#include "http/router.h"

namespace lv::categories {

class CategoriesModule {
 public:
  explicit CategoriesModule(const features::Core& core);

  void Routes(http::Router& router);

  // For the features that build on categories.
  CategoryService& service() { return service_; }

 private:
  const features::Core& core_;
  CategoryRepo repo_;
  CategoryService service_;
  CategoryController controller_;
};

}  // namespace lv::categories
