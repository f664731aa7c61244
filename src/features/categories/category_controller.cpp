/*
 * Turns back-office requests into calls on the category service and its results into JSON or a
 * page. Create and Update send the body through ParseCategory, which gives a whole record or
 * nothing, so a bad field stops the request before the service is called. Service errors with a
 * known meaning are mapped to their own status and text; others get the handler's general message.
 */
#include "features/categories/category_controller.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/log.h"
#include "common/error_answer.h"
#include "common/page_data.h"
#include "common/request_params.h"
#include "features/categories/category_errors.h"
#include "features/categories/category_service.h"
#include "http/answer.h"
#include "http/binding.h"
#include "model/post.h"

namespace lv::categories {
namespace {

using nlohmann::json;

constexpr char kBadParam[] = "参数错误";
constexpr char kBadID[] = "无效的 ID";
// These limits follow the column lengths, so an overlong text is answered with 400 before it
// reaches the database.
constexpr std::size_t kMaxNameChars = 50;
constexpr std::size_t kMaxSlugChars = 50;
constexpr std::size_t kMaxDescriptionChars = 200;

// Reads an optional text field; false when present with another type.
bool ReadText(const json& body, const char* key, std::size_t max_chars, std::string* out) {
  auto it = body.find(key);
  // Absent and null both leave *out untouched and count as valid, so the record keeps its default.
  if (it == body.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  *out = it->get<std::string>();
  // The limit applies to http::CharCount, not to the byte length, which is larger for Chinese
  // text.
  return http::CharCount(*out) <= max_chars;
}

// The request body as a category record: the JSON form's keys with their
// JSON types (ids unsigned, sort an integer); keys the server owns (id,
// times, children) are not taken from the body. A parent_id of 0 means no
// parent, as no category has id 0.
std::optional<model::Category> ParseCategory(const std::string& text) {
  // The false turns off exceptions: malformed JSON gives a discarded value, tested next. Arrays
  // and bare values are refused too, since the lookups need an object.
  json body = json::parse(text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  model::Category c;
  if (!ReadText(body, "name", kMaxNameChars, &c.name) ||
      !ReadText(body, "slug", kMaxSlugChars, &c.slug) ||
      !ReadText(body, "description", kMaxDescriptionChars, &c.description)) {
    return std::nullopt;
  }
  // The parser stores non-negative integers as unsigned, so 7 passes while -1, 1.5 and "7" are
  // refused. An id is checked for type although its value is not used.
  for (const char* key : {"id", "parent_id"}) {
    auto it = body.find(key);
    if (it != body.end() && !it->is_null() && !it->is_number_unsigned()) return std::nullopt;
  }
  if (auto it = body.find("parent_id"); it != body.end() && !it->is_null()) {
    auto parent = it->get<std::uint64_t>();
    // Must come before the cast: 9223372036854775808 fits the unsigned type but is one above the
    // signed maximum.
    if (parent > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    // A zero leaves parent_id unset, the same as an absent key.
    if (parent != 0) c.parent_id = static_cast<std::int64_t>(parent);
  }
  if (auto it = body.find("sort"); it != body.end() && !it->is_null()) {
    // Non-negative numbers get the range check. Negative integers such as -5 pass the second test
    // and sort ahead of 0, while 1.5 is refused.
    if (it->is_number_unsigned()) {
      if (it->get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
      }
    } else if (!it->is_number_integer()) {
      return std::nullopt;
    }
    c.sort = it->get<std::int64_t>();
  }
  return c;
}

}  // namespace

void CategoryController::Page(http::Context& ctx) {
  // Starts as an empty array so that the template gets a list even when reading fails; the error
  // is logged and the page still opens with 200.
  json tree = json::array();
  if (auto found = categories_.Tree(); found) {
    tree = *found;
  } else {
    log::Printf("[Category] 读取分类树失败: {}", found.error().message());
  }
  ctx.HTML(200, "admin/categories/index.html",
           common::BuildAdminPageData(ctx, {{"Title", "分类管理"},
                                            {"ExtraCSS", "/admin/static/css/categories.css"},
                                            {"ExtraJS", "/admin/static/js/categories.js"},
                                            {"Tree", std::move(tree)}}));
}

void CategoryController::List(http::Context& ctx) {
  auto tree = categories_.Tree();
  if (!tree) {
    // Unlike Page, the API reports a failed read, so its client can tell it from an empty tree.
    return common::AnswerError(ctx, tree.error(), {}, "查询失败", "Category");
  }
  http::OkData(ctx, *tree);
}

void CategoryController::Create(http::Context& ctx) {
  auto category = ParseCategory(ctx.request().body);
  if (!category) return http::AbortWithError(ctx, 400, kBadParam);
  if (auto ok = categories_.Create(*category); !ok) {
    // A slug in use is a conflict the user can resolve, hence 409 and not the general failure.
    return common::AnswerError(ctx, ok.error(), {{ErrCategorySlugTaken, 409, "分类标识已存在"}},
                               "创建失败", "Category");
  }
  http::OkMessage(ctx, "分类已创建");
}

void CategoryController::Update(http::Context& ctx) {
  auto id = common::PathID(ctx);
  if (!id) return http::AbortWithError(ctx, 400, kBadID);
  auto category = ParseCategory(ctx.request().body);
  if (!category) return http::AbortWithError(ctx, 400, kBadParam);
  // The path decides which category is changed; an id in the body has no effect.
  category->id = *id;
  if (auto ok = categories_.Update(*category); !ok) {
    // The parent error is 400 because the submitted value is at fault, while a missing category is
    // 404.
    return common::AnswerError(ctx, ok.error(),
                               {{ErrCategoryNotFound, 404, "分类不存在"},
                                {ErrCategorySlugTaken, 409, "分类标识已存在"},
                                {ErrCategoryParentInvalid, 400, "上级分类不能是自己"}},
                               "更新失败", "Category");
  }
  http::OkMessage(ctx, "分类已更新");
}

void CategoryController::Delete(http::Context& ctx) {
  auto id = common::PathID(ctx);
  if (!id) return http::AbortWithError(ctx, 400, kBadID);
  if (auto ok = categories_.Delete(*id); !ok) {
    // The table is empty, so no service error gets a status of its own here.
    return common::AnswerError(ctx, ok.error(), {}, "删除失败", "Category");
  }
  http::OkMessage(ctx, "分类已删除");
}

}  // namespace lv::categories
