// The back-office category page and its JSON API under
// "/api/admin/categories". Guards (staff role, CSRF) are the route table's.
#pragma once

#include "http/context.h"

namespace lv::categories {
class CategoryService;
}

namespace lv::categories {

class CategoryController {
 public:
  // `categories` must outlive the controller.
  explicit CategoryController(CategoryService& categories) : categories_(categories) {}

  // GET /admin/categories: "admin/categories/index.html" with the tree (empty
  // when it cannot be read).
  void Page(http::Context& ctx);
  // GET: {"success": true, "data": [tree]}; 500 "查询失败".
  void List(http::Context& ctx);
  // POST, body a category in its JSON form (name, slug, description,
  // parent_id, sort; other keys ignored). 400 "参数错误" for a body that is
  // not such an object or whose texts exceed the column lengths (50, 50,
  // 200 characters); 500 "创建失败" (a slug in use); 200 "分类已创建".
  void Create(http::Context& ctx);
  // PUT /:id, same body; every field is replaced, absent ones by empty, 0 or
  // no parent. 400 "无效的 ID" / "参数错误"; 500 "更新失败" (also for an id
  // that names no live category); 200 "分类已更新".
  void Update(http::Context& ctx);
  // DELETE /:id: soft delete. 400 "无效的 ID"; 500 "删除失败"; 200 "分类已删除".
  void Delete(http::Context& ctx);

 private:
  CategoryService& categories_;
};

}  // namespace lv::categories
