// Follow buttons and the follower lists of the personal spaces.
#pragma once

#include "http/context.h"

namespace lv::follows {
class FollowService;
}

namespace lv::follows {

class FollowController {
 public:
  explicit FollowController(FollowService& follows) : follows_(follows) {}

  // GET /api/users/:uid/follow-status (visitors: both false).
  void GetStatus(http::Context& ctx);
  // GET /api/users/:uid/followers?page=&page_size=
  void Followers(http::Context& ctx);
  // GET /api/users/:uid/following?page=&page_size=
  void Following(http::Context& ctx);
  // POST /api/users/:uid/follow: {"is_following", "status", "followers_count"}.
  void Toggle(http::Context& ctx);

 private:
  void List(http::Context& ctx, bool followers);

  FollowService& follows_;
};

}  // namespace lv::follows
