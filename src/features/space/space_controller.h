// Personal spaces: /space/:uid with its tabs (articles, following,
// followers, collections, settings) and the privacy switches' API.
#pragma once

#include "http/context.h"

namespace lv::favorites {
class FavoriteService;
}
namespace lv::follows {
class FollowService;
}

namespace lv::space {

class SpaceService;

class SpaceController {
 public:
  SpaceController(SpaceService& spaces, follows::FollowService& follows,
                  favorites::FavoriteService& favorites)
      : spaces_(spaces), follows_(follows), favorites_(favorites) {}

  // GET /space: the viewer's own space, or the login page.
  void MySpace(http::Context& ctx);
  // GET /space/:uid?tab=&page=&page_size=&folder=
  void ShowSpace(http::Context& ctx);
  // PUT /api/space/privacy, body {"field", "value"}.
  void UpdatePrivacy(http::Context& ctx);

 private:
  SpaceService& spaces_;
  follows::FollowService& follows_;
  favorites::FavoriteService& favorites_;
};

}  // namespace lv::space
