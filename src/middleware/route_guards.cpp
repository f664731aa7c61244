/*
 * Builds router groups whose guards run ahead of the group's own handlers, in the order listed.
 * The lists differ in how a session is obtained, whether bans and roles are checked, and whether
 * the CSRF token is checked or issued. A new route gets its protection from the group it is added
 * to.
 */
#include "middleware/route_guards.h"

#include <utility>

#include "middleware/csrf.h"

namespace lv::middleware {

// CSRF() stands before the cookie guard, so a POST without a cookie is refused before a token is
// issued.
http::RouterGroup RouteGuards::Pages(http::Router& router, std::string_view prefix) const {
  return router.Group(prefix, {auth_.Optional(), CSRF(), SetCSRFTokenGuard(cfg_)});
}

http::RouterGroup RouteGuards::PublicAPI(http::Router& router, std::string_view prefix) const {
  return router.Group(prefix, {auth_.Optional(), CSRF()});
}

// There is no CSRF() here, so routes in this group must not change state.
http::RouterGroup RouteGuards::ReaderAPI(http::Router& router, std::string_view prefix) const {
  return router.Group(prefix, {auth_.Optional()});
}

http::RouterGroup RouteGuards::MemberAPI(http::Router& router, std::string_view prefix) const {
  return router.Group(prefix, {auth_.Required(), AuthMiddleware::BannedWriteGuard(), CSRF()});
}

http::RouterGroup RouteGuards::SignedInAPI(http::Router& router, std::string_view prefix) const {
  return router.Group(prefix, {auth_.Required()});
}

http::RouterGroup RouteGuards::AdminPages(http::Router& router, std::string_view prefix) const {
  return router.Group(
      prefix, {auth_.AdminAuth(), RequirePageRole("moderator"), AuthMiddleware::BannedStaffGuard(),
               CSRF(), SetCSRFTokenGuard(cfg_)});
}

http::RouterGroup RouteGuards::AdminAPI(http::Router& router, std::string_view prefix,
                                        std::string min_role) const {
  return router.Group(prefix, {auth_.Required(), RequireMinRole(std::move(min_role)),
                               AuthMiddleware::BannedWriteGuard(), CSRF()});
}

}  // namespace lv::middleware
