/*
 * Answers the HTTP requests about energy: members energize posts and read their own ledger, while
 * staff open the back-office pages, adjust balances and read the logs. A handler turns the query
 * or JSON body into typed values, calls the energy service and writes its result or error as the
 * answer. Handlers that act for a member check the sign-in first. Ledger and fund amounts stay
 * whole tenths throughout, and a separate display field carries the value divided by ten.
 */
#include "features/energy/energy_controller.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "base/time_format.h"
#include "common/context_keys.h"
#include "common/error_answer.h"
#include "common/page_data.h"
#include "common/paging.h"
#include "common/request_params.h"
#include "features/energy/energy_errors.h"
#include "features/energy/energy_service.h"
#include "features/posts/post_errors.h"
#include "http/answer.h"
#include "http/binding.h"
#include "model/display_names.h"
#include "model/roles.h"
#include "model/user.h"

namespace lv::energy {
namespace {

using nlohmann::json;

// Staff adjustments: at most this many members at once and this many tenths
// each way, so that n × amount stays far inside the column.
constexpr std::size_t kMaxAdjustMembers = 1000;
// With 1000 members the largest total is 10,000,000,000 tenths, which fits 64 bits with a wide
// margin but would overflow 32. Raising either limit calls for redoing this sum.
constexpr std::int64_t kMaxAdjustAmount = 10'000'000;
constexpr std::size_t kMaxDescriptionChars = 500;
// One text for every way ParseAdjust can refuse a body, as it returns no reason.
constexpr char kBadAdjust[] = "参数错误：需要 user_ids、amount 和 description";

// For showing only: 125 tenths become 12.5. Calculations should stay on the integer, where no
// rounding can build up.
double Display(std::int64_t tenths) { return static_cast<double>(tenths) / 10.0; }

// An id in a JSON body: a positive integer that fits a row id.
std::optional<std::int64_t> IdOf(const json& v) {
  // The JSON parser stores a non-negative integer literal as unsigned, so this single test turns
  // away -5, 5.0 and "5" alike.
  if (!v.is_number_unsigned()) return std::nullopt;
  auto id = v.get<std::uint64_t>();
  if (id == 0 || id > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(id);
}

// Like IdOf, but zero and negative values are accepted, since an adjustment may take energy away.
std::optional<std::int64_t> IntOf(const json& v) {
  // Must come before the is_number_integer test, which is also true for unsigned values. Without
  // the range check, 9223372036854775808 would turn negative when read as a signed number.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

// page_size reports the size really used, not the one asked for: a request for 500 is answered
// with 20. The page number is returned as it was received.
json LedgerJSON(const json& items, std::int64_t total, std::int64_t page, std::int64_t page_size) {
  return {{"items", items},
          {"total", total},
          {"page", page},
          {"page_size", common::EffectivePageSize(page_size)},
          {"total_pages", common::TotalPages(total, page_size)}};
}

// Once ParseAdjust returns one, it holds 1 to 1000 positive ids, a non-zero amount in tenths, a
// description and a non-empty mode. The mode is not compared with a list of known ones.
struct AdjustRequest {
  std::vector<std::int64_t> user_ids;
  std::int64_t amount = 0;
  std::string description;
  std::string mode;
};

std::optional<AdjustRequest> ParseAdjust(const std::string& text) {
  // The false turns off exceptions: malformed text yields a discarded value, which the next line
  // refuses.
  json body = json::parse(text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  AdjustRequest req;
  auto ids = body.find("user_ids");
  if (ids == body.end() || !ids->is_array() || ids->empty() || ids->size() > kMaxAdjustMembers) {
    return std::nullopt;
  }
  for (const auto& v : *ids) {
    auto id = IdOf(v);
    // One bad id refuses the whole request, so an adjustment is not carried out for just part of
    // the list.
    if (!id) return std::nullopt;
    req.user_ids.push_back(*id);
  }
  auto amount = body.find("amount");
  if (amount == body.end()) return std::nullopt;
  auto a = IntOf(*amount);
  // Both bounds are included: -10,000,000 passes and -10,000,001 does not.
  if (!a || *a == 0 || *a > kMaxAdjustAmount || *a < -kMaxAdjustAmount) return std::nullopt;
  req.amount = *a;
  auto desc = body.find("description");
  if (desc == body.end() || !desc->is_string()) return std::nullopt;
  req.description = desc->get<std::string>();
  // Counted in characters, not bytes, so 500 Chinese characters are accepted although they take
  // 1500 bytes in UTF-8.
  std::size_t chars = http::CharCount(req.description);
  if (chars == 0 || chars > kMaxDescriptionChars) return std::nullopt;
  // A mode that is missing, null or empty means a transfer, while one of another type, such as a
  // number, is an error.
  if (auto mode = body.find("mode"); mode != body.end() && !mode->is_null()) {
    if (!mode->is_string()) return std::nullopt;
    req.mode = mode->get<std::string>();
  }
  if (req.mode.empty()) req.mode = kModeTransfer;
  return req;
}

}  // namespace

void EnergyController::Energize(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  json body = json::parse(ctx.request().body, nullptr, false);
  std::optional<std::int64_t> post_id, amount;
  // Malformed JSON needs no branch of its own: a discarded value is not an object, so both
  // optionals stay empty and the 400 below follows.
  if (body.is_object()) {
    if (auto it = body.find("post_id"); it != body.end()) post_id = IdOf(*it);
    if (auto it = body.find("amount"); it != body.end()) amount = IntOf(*it);
  }
  if (!post_id || !amount || *amount == 0) return http::AbortWithError(ctx, 400, "参数错误");
  auto result = energy_.Energize(static_cast<std::int64_t>(user.uid), *post_id, *amount);
  if (!result) {
    return common::AnswerError(ctx, result.error(),
                               {{posts::ErrPostNotFound, 404, "文章不存在"},
                                {ErrCannotEnergizeSelf, 400},
                                {ErrInsufficientEnergy, 400},
                                {ErrEnergizeLimitReached, 400},
                                {ErrInvalidEnergyAmount, 400}},
                               "赋能失败", "Energy");
  }
  // The service may apply less than was asked. If 50 is requested and 30 applied, actual_amount is
  // 30 and truncated is true, and the message is built to match.
  bool truncated = result->actual_amount != *amount;
  http::OkData(ctx, {{"exp_gained", result->exp_gained},
                     {"actual_amount", result->actual_amount},
                     {"truncated", truncated},
                     {"message", BuildEnergizeMessage(result->exp_gained, truncated)}});
}

void EnergyController::GetEnergyInfo(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  // A missing post_id becomes 0 and a negative one is raised to 0, so the service gets 0 or a
  // positive id.
  std::int64_t post_id = std::max<std::int64_t>(common::QueryInt(ctx, "post_id", "0"), 0);
  auto info = energy_.GetEnergyInfo(static_cast<std::int64_t>(user.uid), post_id);
  if (!info) return common::AnswerError(ctx, info.error(), {}, "获取域能信息失败", "Energy");
  http::OkData(ctx, *info);
}

void EnergyController::GetEnergyLogs(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  std::int64_t days = common::QueryInt(ctx, "days", "7");
  std::int64_t page = common::QueryInt(ctx, "page", "1");
  std::int64_t page_size = common::QueryInt(ctx, "page_size", "20");
  auto logs = energy_.GetEnergyLogs(static_cast<std::int64_t>(user.uid), days, page, page_size);
  if (!logs) return common::AnswerError(ctx, logs.error(), {}, "获取流水失败", "Energy");
  json items = json::array();
  for (const auto& l : logs->items) {
    // Built field by field, where the staff lists convert the whole record, because the time
    // format differs here.
    json row = {{"id", l.id},
                {"amount", l.amount},
                {"amount_display", Display(l.amount)},
                {"type", l.type},
                {"type_name", model::EnergyLogDisplayName(l.type)},
                {"description", l.description},
                // The member's ledger shows whole seconds, unlike the records.
                {"created_at", FormatRFC3339Seconds(l.created_at)}};
    items.push_back(std::move(row));
  }
  http::OkData(ctx, LedgerJSON(items, logs->total, page, page_size));
}

void AdminEnergyController::EnergyPage(http::Context& ctx) {
  // The page still opens when the balance cannot be read, showing 0; FundBalance answers the same
  // failure with an error.
  std::int64_t balance = energy_.GetFundBalance().value_or(0);
  ctx.HTML(200, "admin/energy/index.html",
           common::BuildAdminPageData(ctx, {{"Title", "域能管理"},
                                            {"ExtraCSS", "/admin/static/css/energy.css"},
                                            {"ExtraJS", "/admin/static/js/energy.js"},
                                            {"FundBalance", balance},
                                            {"FundBalanceDisplay", Display(balance)}}));
}

void AdminEnergyController::EnergyLogPage(http::Context& ctx) {
  // Gives the page each type code with its display name; no log rows are loaded here.
  json types = json::object();
  for (const auto& [code, name] : model::EnergyLogDisplayNames()) types[code] = name;
  ctx.HTML(200, "admin/energy/logs.html",
           common::BuildAdminPageData(ctx, {{"Title", "域能日志"},
                                            {"ExtraCSS", "/admin/static/css/energy.css"},
                                            {"ExtraJS", "/admin/static/js/energy.js"},
                                            {"LogTypes", types}}));
}

void AdminEnergyController::FundLogPage(http::Context& ctx) {
  // The fund has its own set of type codes, separate from the one used by the members' ledger.
  json types = json::object();
  for (const auto& [code, name] : model::FundLogDisplayNames()) types[code] = name;
  ctx.HTML(200, "admin/energy/fund_logs.html",
           common::BuildAdminPageData(ctx, {{"Title", "公户流水"},
                                            {"ExtraCSS", "/admin/static/css/energy.css"},
                                            {"ExtraJS", "/admin/static/js/energy.js"},
                                            {"LogTypes", types}}));
}

void AdminEnergyController::Adjust(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto req = ParseAdjust(ctx.request().body);
  if (!req) return http::AbortWithError(ctx, 400, kBadAdjust);
  // Runs before the service is called, so a refused mode changes nothing. Whatever differs from
  // kModeTransfer, even an unknown word, requires the owner role.
  if (req->mode != kModeTransfer && !model::HasMinRole(user.role, model::kRoleOwner)) {
    return http::AbortWithError(ctx, 403, "仅站长可使用系统操作模式");
  }
  auto ok = energy_.AdminAdjust(static_cast<std::int64_t>(user.uid), req->user_ids, req->amount,
                                req->description, req->mode);
  if (!ok) {
    return common::AnswerError(ctx, ok.error(),
                               {{ErrInsufficientFund, 400}, {ErrAdjustUserNotFound, 400, ""}},
                               "调整失败", "Energy");
  }
  http::OkMessage(ctx, "域能调整成功");
}

void AdminEnergyController::ListEnergyLogs(http::Context& ctx) {
  std::int64_t page = common::QueryInt(ctx, "page", "1");
  std::int64_t page_size = common::QueryInt(ctx, "page_size", "20");
  auto logs = energy_.GetAdminEnergyLogs(ctx.QueryOr("type", ""), page, page_size);
  if (!logs) return common::AnswerError(ctx, logs.error(), {}, "查询失败", "Energy");
  json items = json::array();
  for (const auto& l : logs->items) {
    json row = l;
    // Added to the converted record, which holds only the raw tenths and the type code. The key
    // differs from the amount_display used in the other two ledgers, so scripts reading these rows
    // depend on it.
    row["energy_display"] = Display(l.amount);
    row["type_name"] = model::EnergyLogDisplayName(l.type);
    items.push_back(std::move(row));
  }
  http::OkData(ctx, LedgerJSON(items, logs->total, page, page_size));
}

void AdminEnergyController::FundBalance(http::Context& ctx) {
  auto balance = energy_.GetFundBalance();
  if (!balance) return common::AnswerError(ctx, balance.error(), {}, "查询失败", "Energy");
  // Sends both forms: 1234 tenths go out as balance 1234 and balance_display 123.4.
  http::OkData(ctx, {{"balance", *balance}, {"balance_display", Display(*balance)}});
}

void AdminEnergyController::ListFundLogs(http::Context& ctx) {
  std::int64_t page = common::QueryInt(ctx, "page", "1");
  std::int64_t page_size = common::QueryInt(ctx, "page_size", "20");
  auto logs = energy_.GetFundLogs(ctx.QueryOr("type", ""), page, page_size);
  if (!logs) return common::AnswerError(ctx, logs.error(), {}, "查询失败", "Energy");
  json items = json::array();
  for (const auto& l : logs->items) {
    json row = l;
    row["amount_display"] = Display(l.amount);
    // Names come from the fund's own table; the member table used in ListEnergyLogs covers
    // different codes.
    row["type_name"] = model::FundLogDisplayName(l.type);
    items.push_back(std::move(row));
  }
  http::OkData(ctx, LedgerJSON(items, logs->total, page, page_size));
}

}  // namespace lv::energy
