// The data every rendered page receives, and two small answers shared by
// page and upload handlers.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "http/context.h"

namespace lv::common {

// Page data: a JSON object handed to the template engine. Starts from the
// entries of `extra` (an object; null or any other kind counts as empty) and
// sets, overwriting entries of the same name, the values the context holds:
//   CSPNonce, IsLoggedIn + Username (when "username" is set), Avatar, Exp +
//   Level (when "exp" is an integer), Energy (tenths, when the check-in read it), CSRFToken, the
//   thirteen site values (SiteName ... TermsURL), GuidelinesTimer, CanAccessAdmin (role at least
//   moderator) + IsOwner (role at least owner) when "role" is set,
//   IsMaintenance, IsBanned (only when status is "banned"), and always
//   CurrentYear in the process's local zone.
// Keys whose context value is missing are left out. Never fails.
nlohmann::json BuildPageData(const http::Context& ctx, nlohmann::json extra);

// BuildPageData plus the back-office keys: IsAdmin, CurrentPath (URL path
// without query), and when set UID and Role; with a role also
// RoleDisplayName (falling back to the role code), CanManageUsers and
// CanManageAudits (at least admin), CanManageSettings and IsOwner (at least
// owner).
nlohmann::json BuildAdminPageData(const http::Context& ctx, nlohmann::json extra);

// `target` when it is a path on this site ("/posts/1?page=2"), else "".
// Browsers drop tabs and newlines from a URL and read a backslash as "/",
// so "/<tab>/evil.example" would leave the site: a control character, a
// space or a backslash anywhere refuses the target, as does a leading "//".
std::string SameSitePath(std::string_view target);

// Answers 302 to "/auth/login?redirect=" followed by the request's path (and
// "?" + raw query when there is one) escaped as a query component, and stops
// the chain.
void RedirectToLogin(http::Context& ctx);

// Answers 200 with the success body the browser Markdown editor expects from
// an image upload: {"code":0,"msg":"","data":{"errFiles":[],"succMap":{...}}}
// where succMap maps each original file name to the stored image's URL.
void VditorUploadOk(http::Context& ctx, const std::map<std::string, std::string>& succ_map);

}  // namespace lv::common
