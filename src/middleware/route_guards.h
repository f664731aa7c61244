// The guard chains of the route table, named once so that every feature
// declares its routes with the same chains:
//
//   Pages        the session if any, CSRF check, CSRF cookie for the forms
//   PublicAPI    the session if any, CSRF check
//   ReaderAPI    the session if any (reads whose answer depends on the reader)
//   MemberAPI    a valid session, no writes by banned members, CSRF check
//   SignedInAPI  a valid session only (read-only routes banned members keep)
//   AdminPages   a session (else redirect), staff from moderator up and not
//                banned, CSRF check and cookie
//   AdminAPI     a session, the group's minimum role, no writes by banned
//                members, CSRF check
#pragma once

#include <string>
#include <string_view>

#include "config/config.h"
#include "http/router.h"
#include "middleware/auth.h"

namespace lv::middleware {

class RouteGuards {
 public:
  // `auth` and `cfg` must outlive the guards and every route made with them.
  RouteGuards(AuthMiddleware& auth, const config::Config& cfg) : auth_(auth), cfg_(cfg) {}

  http::RouterGroup Pages(http::Router& router, std::string_view prefix) const;
  http::RouterGroup PublicAPI(http::Router& router, std::string_view prefix) const;
  http::RouterGroup ReaderAPI(http::Router& router, std::string_view prefix) const;
  http::RouterGroup MemberAPI(http::Router& router, std::string_view prefix) const;
  http::RouterGroup SignedInAPI(http::Router& router, std::string_view prefix) const;
  http::RouterGroup AdminPages(http::Router& router, std::string_view prefix) const;
  http::RouterGroup AdminAPI(http::Router& router, std::string_view prefix,
                             std::string min_role) const;

  // For a group nested in Pages whose routes need a login (else the login page).
  http::Handler RequireLogin() const { return auth_.Required(); }

 private:
  AuthMiddleware& auth_;
  const config::Config& cfg_;
};

}  // namespace lv::middleware
