/*
 * Collects what the guards left in the request context into the JSON object that page templates
 * read, and adds helpers for login redirects and editor uploads. The admin variant runs the
 * general builder first and then writes over its result. Mostly, a context value that is absent or
 * of another type leaves its page key untouched, so templates must cope with missing keys.
 */
#include "common/page_data.h"

#include <absl/time/civil_time.h>
#include <absl/time/clock.h>

#include <cstdint>
#include <nlohmann/json.hpp>

#include "base/local_time.h"
#include "common/context_keys.h"
#include "common/site_info.h"
#include "model/levels.h"
#include "model/roles.h"
#include "model/user.h"

namespace lv::common {
namespace {

using nlohmann::json;

struct PagePair {
  const char* context_key;
  const char* page_key;
};

// Context keys copied as they stand when present as text.
constexpr PagePair kTextPairs[] = {
    {kCSPNonce, "CSPNonce"},
    {kAvatar, "Avatar"},
    {kCSRFToken, "CSRFToken"},
    {kSiteName, "SiteName"},
    {kSiteTagline, "SiteTagline"},
    {kSiteContactEmail, "ContactEmail"},
    {kSiteFramework, "Framework"},
    {kSiteCopyrightStart, "CopyrightStart"},
    {kSiteOperatorName, "OperatorName"},
    {kSiteICPNumber, "ICPNumber"},
    {kSiteICPLicense, "ICPLicense"},
    {kSitePoliceNumber, "PoliceNumber"},
    {kSiteWenWangWen, "WenWangWen"},
    {kSiteAlgorithmFiling, "AlgorithmFiling"},
    {kSitePrivacyURL, "PrivacyURL"},
    {kSiteTermsURL, "TermsURL"},
};

// Uses the configured local zone, so the year turns at local midnight, not at UTC's.
std::int64_t CurrentYear() { return absl::ToCivilYear(absl::Now(), LocalZone()).year(); }

}  // namespace

json BuildPageData(const http::Context& ctx, json extra) {
  // Anything but an object is replaced, because writing a string key into a JSON array or number
  // throws.
  json data = extra.is_object() ? std::move(extra) : json::object();

  // Written after the handler's values, so on a shared key the context wins.
  for (const PagePair& p : kTextPairs) {
    if (auto v = ctx.GetAs<std::string>(p.context_key)) data[p.page_key] = std::move(*v);
  }
  // A username in the context, not a uid, is what marks the visitor as logged in.
  if (auto username = ctx.GetAs<std::string>(kUsername)) {
    data["IsLoggedIn"] = true;
    data["Username"] = std::move(*username);
  }
  if (auto exp = ctx.GetAs<std::int64_t>(kExp)) {
    data["Exp"] = *exp;
    data["Level"] = model::LevelOf(*exp);
  }
  if (auto energy = ctx.GetAs<std::int64_t>(kEnergy)) data["Energy"] = *energy;
  if (auto timer = ctx.GetAs<std::int64_t>(kRegistrationGuidelinesTimer)) {
    data["GuidelinesTimer"] = *timer;
  }
  data["CurrentYear"] = CurrentYear();
  if (auto role = ctx.GetAs<std::string>(kRole)) {
    data["CanAccessAdmin"] = model::HasMinRole(*role, model::kRoleModerator);
    data["IsOwner"] = model::HasMinRole(*role, model::kRoleOwner);
  }
  if (auto maintenance = ctx.GetAs<bool>(kIsMaintenance)) data["IsMaintenance"] = *maintenance;
  if (ctx.GetString(kStatus) == model::kUserBanned) data["IsBanned"] = true;
  return data;
}

json BuildAdminPageData(const http::Context& ctx, json extra) {
  json data = BuildPageData(ctx, std::move(extra));
  data["IsAdmin"] = true;
  data["CurrentPath"] = ctx.request().path;
  if (auto uid = ctx.GetAs<std::uint64_t>(kUID)) data["UID"] = *uid;
  if (auto role = ctx.GetAs<std::string>(kRole)) {
    std::string display = model::RoleDisplayName(*role);
    data["Role"] = *role;
    // A role without a display name is shown by its raw value.
    data["RoleDisplayName"] = display.empty() ? *role : display;
    bool admin = model::HasMinRole(*role, model::kRoleAdmin);
    bool owner = model::HasMinRole(*role, model::kRoleOwner);
    data["CanManageUsers"] = admin;
    data["CanManageAudits"] = admin;
    data["CanManageSettings"] = owner;
    data["IsOwner"] = owner;
  }
  return data;
}

// Returns the target unchanged, or an empty string when refused: "/posts?p=2" passes, "//host/x"
// does not, as browsers read it as another host.
std::string SameSitePath(std::string_view target) {
  if (!target.starts_with('/') || target.starts_with("//")) return "";
  for (char c : target) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fail the test below.
    auto byte = static_cast<unsigned char>(c);
    // Browsers treat a backslash as a slash and drop tabs and newlines, so "/\host" could
    // otherwise act like "//host".
    if (byte <= 0x20 || byte == 0x7f || c == '\\') return "";
  }
  return std::string(target);
}

void RedirectToLogin(http::Context& ctx) {
  const http::Request& req = ctx.request();
  std::string back = req.path;
  if (!req.raw_query.empty()) back += "?" + req.raw_query;
  // Escaping keeps the page's own query inside one parameter; unescaped, "/a?x=1&y=2" would lose
  // "y=2" to the login URL.
  ctx.Redirect(302, "/auth/login?redirect=" + http::QueryEscape(back));
  ctx.Abort();
}

// Vditor reads code 0 as success; errFiles is always empty here.
void VditorUploadOk(http::Context& ctx, const std::map<std::string, std::string>& succ_map) {
  ctx.JSON(200, json{{"code", 0},
                     {"msg", ""},
                     {"data", {{"errFiles", json::array()}, {"succMap", succ_map}}}});
}

}  // namespace lv::common
