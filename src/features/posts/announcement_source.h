// The home page's announcements. They belong to the announcements feature,
// which builds on posts, so the home page asks through this interface and
// that feature installs itself.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace lv::posts {

class AnnouncementSource {
 public:
  virtual ~AnnouncementSource() = default;
  // The announcements showing now, in display order, as page values (a
  // JSON array); never fails: a read error shows none.
  virtual nlohmann::json ActiveForHome() = 0;
};

}  // namespace lv::posts
