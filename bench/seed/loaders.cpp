#include "loaders.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "copy_stream.h"
#include "features/posts/tag_service.h"
#include "rng.h"
#include "text_gen.h"
#include "words.h"

namespace lv::bench {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kYear = 365 * kDay;
// Members join over the year that ends a month before the base time, so the
// first author exists before the first post.
constexpr std::int64_t kUsersFrom = kBaseTime - kYear - 30 * kDay;
constexpr std::int64_t kPostsFrom = kBaseTime - kYear;

// Random stream numbers, one per table.
enum Stream : std::uint64_t { kUserStream = 1, kCategoryStream, kTagStream, kPostStream };

// The i-th of n moments spread evenly over [from, from + span), with jitter
// inside its slot: ids rise with time, as they do on a live site.
std::int64_t Spread(std::int64_t i, std::int64_t n, std::int64_t from, std::int64_t span,
                    Rng& rng) {
  std::int64_t slot = std::max<std::int64_t>(1, span / std::max<std::int64_t>(n, 1));
  return from + span * i / std::max<std::int64_t>(n, 1) + rng.Range(0, slot - 1);
}

std::int64_t Clamp(double v, std::int64_t lo, std::int64_t hi) {
  return std::clamp(static_cast<std::int64_t>(std::llround(v)), lo, hi);
}

Result<std::int64_t> Done(CopyStream& copy) {
  if (auto ok = copy.Finish(); !ok) return Fail(ok.error());
  return copy.rows();
}

// ---------------------------------------------------------------------------
// Categories: a fixed tree, every top-level category with children, so the
// children are the leaves that posts are filed under.
struct CategorySeed {
  const char* name;
  const char* slug;
  std::vector<std::pair<const char*, const char*>> children;
};

const std::vector<CategorySeed>& CategoryTree() {
  static const std::vector<CategorySeed> tree = {
      {"技术", "tech", {{"后端开发", "backend"}, {"前端开发", "frontend"}, {"运维部署", "devops"}}},
      {"数据", "data", {{"数据库", "database"}, {"数据分析", "analytics"}, {"人工智能", "ai"}}},
      {"设计", "design", {{"界面设计", "ui"}, {"交互体验", "ux"}}},
      {"产品", "product", {{"产品思考", "product-thinking"}, {"项目管理", "project-management"}}},
      {"职场",
       "career",
       {{"求职面试", "interview"}, {"职业发展", "growth"}, {"远程工作", "remote"}}},
      {"生活", "life", {{"美食", "food"}, {"家居", "home"}}},
      {"旅行", "travel", {{"国内游", "domestic"}, {"出境游", "abroad"}}},
      {"阅读",
       "reading",
       {{"书评", "book-review"}, {"读书笔记", "reading-notes"}, {"写作", "writing"}}},
      {"影音", "media", {{"电影", "movies"}, {"音乐", "music"}}},
      {"游戏", "games", {{"主机游戏", "console"}, {"独立游戏", "indie"}}},
      {"数码",
       "gadgets",
       {{"手机", "phones"}, {"电脑外设", "peripherals"}, {"摄影器材", "cameras"}}},
      {"问答", "qa", {{"技术问答", "tech-qa"}, {"生活问答", "life-qa"}, {"站务反馈", "feedback"}}},
  };
  return tree;
}

// ---------------------------------------------------------------------------
// Tags: the base names first (they get the low ids, which the Zipf draw of
// post tags favours), then combinations until the count is reached.
std::vector<std::string> TagNames(std::size_t want, Rng& rng) {
  static const std::vector<std::string> en_suffix = {
      "Tips",          "Tutorial",       "Internals",  "Performance", "Testing",   "Security",
      "Tooling",       "Best Practices", "Debugging",  "Migration",   "Design",    "News",
      "FAQ",           "Patterns",       "Deployment", "Monitoring",  "Ecosystem", "Benchmarks",
      "Release Notes", "Cookbook"};
  static const std::vector<std::string> zh_suffix = {"入门", "进阶", "实战", "技巧", "心得",
                                                     "问题", "资源", "笔记", "杂谈", "周刊"};
  std::vector<std::string> base = words::TechTerms();
  base.insert(base.end(), words::TagTopics().begin(), words::TagTopics().end());
  std::vector<std::string> names;
  for (std::int64_t i : Shuffled(static_cast<std::int64_t>(base.size()), rng)) {
    names.push_back(base[static_cast<std::size_t>(i)]);
  }
  std::vector<std::string> combos;
  for (const auto& t : words::TechTerms()) {
    for (const auto& s : en_suffix) combos.push_back(t + " " + s);
  }
  for (const auto& t : words::TagTopics()) {
    for (const auto& s : zh_suffix) combos.push_back(t + s);
  }
  for (std::int64_t i : Shuffled(static_cast<std::int64_t>(combos.size()), rng)) {
    names.push_back(combos[static_cast<std::size_t>(i)]);
  }
  // Beyond the combinations (a larger count than the default), numbered names.
  for (std::size_t i = 0; names.size() < want; ++i) names.push_back("话题" + std::to_string(i + 1));
  names.resize(want);
  return names;
}

constexpr std::int64_t kTagCount = 2000;

// ---------------------------------------------------------------------------
// Posts.
constexpr int kGlobalPins = 5;
constexpr int kPins = 20;

const char* DrawStatus(Rng& rng) {
  double r = rng.Real();
  if (r < 0.92) return "approved";
  if (r < 0.955) return "draft";
  if (r < 0.98) return "pending";
  return "rejected";
}

// Tags per post: 0 to 5, most posts two or three.
int DrawTagCount(Rng& rng) {
  static constexpr double kCdf[] = {0.15, 0.35, 0.60, 0.80, 0.92, 1.0};
  double r = rng.Real();
  int n = 0;
  while (n < 5 && r >= kCdf[n]) ++n;
  return n;
}

struct Counters {
  std::int64_t views = 0, likes = 0, dislikes = 0, favorites = 0, comments = 0, energy = 0;
};

// Plausible engagement for a published post: views grow with age over the
// first month, the others are small fractions of views.
Counters DrawCounters(Rng& rng, std::int64_t age_seconds) {
  Counters c;
  double ramp = 0.3 + 0.7 * std::min(1.0, double(age_seconds) / double(30 * kDay));
  c.views = Clamp(rng.LogNormal(120, 1.1) * ramp, 0, 500000);
  c.likes = Clamp(double(c.views) * (0.01 + 0.07 * rng.Real()), 0, c.views);
  c.favorites = Clamp(double(c.likes) * (0.1 + 0.3 * rng.Real()), 0, c.likes);
  c.comments = Clamp(double(c.views) * 0.03 * rng.Real(), 0, c.views);
  c.dislikes = Clamp(double(c.likes) * 0.05 * rng.Real(), 0, c.likes);
  c.energy = c.likes > 5 ? rng.Range(0, c.likes) : 0;
  return c;
}

}  // namespace

Result<std::int64_t> LoadUsers(PGconn* conn, const SeedOptions& opt, SeedState& st) {
  Rng rng(StreamSeed(opt.seed, kUserStream));
  TextGen text(rng);
  auto copy = CopyStream::Begin(conn, "users",
                                "id, created_at, updated_at, email, password_hash, username, "
                                "bio, role, status, exp, energy");
  if (!copy) return Fail(copy.error());
  st.user_created.assign(static_cast<std::size_t>(opt.users), 0);
  for (std::int64_t id = 1; id <= opt.users; ++id) {
    std::int64_t created = Spread(id - 1, opt.users, kUsersFrom, kYear, rng);
    std::int64_t updated = created + (rng.Chance(0.4) ? rng.Range(0, kBaseTime - created) : 0);
    st.user_created[std::size_t(id - 1)] = created;
    const char* role = id == 1 ? "owner" : id <= 3 ? "admin" : "user";
    // Most members have earned something; staff have been around longest.
    std::int64_t exp = id <= 3            ? rng.Range(3000, 5000)
                       : rng.Chance(0.08) ? 0
                                          : Clamp(rng.LogNormal(300, 1.2), 1, 5000);
    std::int64_t energy = Clamp(rng.LogNormal(40, 1.0), 0, 10000);
    std::string id_text = std::to_string(id);
    copy->Int(id).Time(created).Time(updated);
    copy->Text("user" + id_text + "@bench.example").Text(st.password_hash).Text("u" + id_text);
    copy->Text(rng.Chance(0.4) ? text.Sentence() : "");
    copy->Text(role).Text("active").Int(exp).Int(energy);
    copy->EndRow();
  }
  return Done(*copy);
}

Result<std::int64_t> LoadCategories(PGconn* conn, const SeedOptions& opt, SeedState& st) {
  Rng rng(StreamSeed(opt.seed, kCategoryStream));
  TextGen text(rng);
  auto copy = CopyStream::Begin(
      conn, "categories", "id, created_at, updated_at, name, slug, description, parent_id, sort");
  if (!copy) return Fail(copy.error());
  const auto& tree = CategoryTree();
  std::int64_t created = kUsersFrom;
  auto top_id = [](std::size_t i) { return static_cast<std::int64_t>(i) + 1; };
  for (std::size_t i = 0; i < tree.size(); ++i) {
    copy->Int(top_id(i)).Time(created).Time(created).Text(tree[i].name).Text(tree[i].slug);
    copy->Text(text.Sentence()).Null().Int(std::int64_t(i) + 1);
    copy->EndRow();
  }
  // Children take the ids after all top-level categories.
  std::int64_t next_id = static_cast<std::int64_t>(tree.size()) + 1;
  st.leaf_categories.clear();
  for (std::size_t i = 0; i < tree.size(); ++i) {
    int sort = 1;
    for (const auto& [name, slug] : tree[i].children) {
      copy->Int(next_id).Time(created).Time(created).Text(name).Text(slug);
      copy->Text(rng.Chance(0.7) ? text.Sentence() : "").Int(top_id(i)).Int(sort++);
      copy->EndRow();
      st.leaf_categories.push_back(next_id++);
    }
  }
  return Done(*copy);
}

Result<std::int64_t> LoadTags(PGconn* conn, const SeedOptions& opt, SeedState& st) {
  Rng rng(StreamSeed(opt.seed, kTagStream));
  auto copy = CopyStream::Begin(conn, "tags", "id, name, slug, created_at");
  if (!copy) return Fail(copy.error());
  std::vector<std::string> names = TagNames(kTagCount, rng);
  std::unordered_set<std::string> slugs;
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto id = static_cast<std::int64_t>(i) + 1;
    // The server's own slug rule, so an author re-saving a seeded tag finds it.
    std::string slug = posts::Slugify(names[i]);
    if (slug.empty() || !slugs.insert(slug).second) slug = "tag-" + std::to_string(id);
    copy->Int(id).Text(names[i]).Text(slug).Time(Spread(id - 1, kTagCount, kUsersFrom, kYear, rng));
    copy->EndRow();
  }
  st.tag_count = static_cast<std::int64_t>(names.size());
  return Done(*copy);
}

Result<std::int64_t> LoadPosts(PGconn* conn, const SeedOptions& opt, SeedState& st) {
  Rng rng(StreamSeed(opt.seed, kPostStream));
  TextGen text(rng);
  auto copy = CopyStream::Begin(
      conn, "posts",
      "id, created_at, updated_at, title, body, excerpt, user_id, status, reject_reason, "
      "category_id, visibility, pending_body, pin_type, pinned_at, allow_comment, "
      "comments_count, likes_count, dislikes_count, favorites_count, views_count, "
      "total_energy_received");
  if (!copy) return Fail(copy.error());

  // Authors: Zipf over a fixed shuffle of the members, so a few are prolific.
  Zipf author_rank(static_cast<std::size_t>(opt.users), 1.0, 8);
  std::vector<std::int64_t> author_of_rank = Shuffled(opt.users, rng);
  Zipf category_rank(st.leaf_categories.size(), 0.7);
  Zipf tag_rank(static_cast<std::size_t>(st.tag_count), 0.9, 2);
  // Pinned posts, decided up front: the first five global, the rest category.
  std::vector<std::int64_t> pins;
  while (static_cast<std::int64_t>(pins.size()) < std::min<std::int64_t>(kPins, opt.posts)) {
    std::int64_t id = rng.Range(1, opt.posts);
    if (std::find(pins.begin(), pins.end(), id) == pins.end()) pins.push_back(id);
  }

  std::string body, excerpt;
  st.post_tags.clear();
  for (std::int64_t id = 1; id <= opt.posts; ++id) {
    std::int64_t created = Spread(id - 1, opt.posts, kPostsFrom, kYear, rng);
    // Only members who joined before the post can have written it. Early on
    // few have, and a Zipf draw then keeps missing: after a few misses any
    // member of that time is taken, so no single early account collects the
    // leftovers. Members join before the first post, so there is always one.
    auto joined = std::upper_bound(st.user_created.begin(), st.user_created.end(), created) -
                  st.user_created.begin();
    std::int64_t author = 0;
    for (int tries = 0; tries < 4 && author == 0; ++tries) {
      std::int64_t a = author_of_rank[author_rank.Draw(rng)] + 1;
      if (a <= joined) author = a;
    }
    if (author == 0) author = rng.Range(1, std::max<std::int64_t>(joined, 1));
    auto pin = std::find(pins.begin(), pins.end(), id);
    bool pinned = pin != pins.end();
    std::string status = pinned ? "approved" : DrawStatus(rng);
    std::int64_t age = kBaseTime - created;
    std::int64_t edit_window = std::max<std::int64_t>(60, std::min(age, 30 * kDay));
    std::int64_t updated = created + (rng.Chance(0.3) ? rng.Range(60, edit_window) : 0);
    std::int64_t category = st.leaf_categories[category_rank.Draw(rng)];
    std::string title = text.Title();
    auto chars = static_cast<std::size_t>(Clamp(rng.LogNormal(1420, 0.65), 150, 8000));
    text.Body(chars, body, excerpt);
    Counters c = status == "approved" ? DrawCounters(rng, age) : Counters{};

    copy->Int(id).Time(created).Time(updated).Text(title).Text(body).Text(excerpt);
    copy->Int(author).Text(status).Text(status == "rejected" ? "内容与分类不符，请修改后重新提交"
                                                             : "");
    copy->Int(category).Text("public").Text("");
    if (pinned) {
      copy->Text(pin - pins.begin() < kGlobalPins ? "global" : "category");
      copy->Time(created + rng.Range(0, age));
    } else {
      copy->Text("").Null();
    }
    copy->Bool(!rng.Chance(0.03)).Int(c.comments).Int(c.likes).Int(c.dislikes);
    copy->Int(c.favorites).Int(c.views).Int(c.energy);
    copy->EndRow();

    int tags = DrawTagCount(rng);
    std::size_t first = st.post_tags.size();
    for (int n = 0; n < tags; ++n) {
      std::int64_t tag = static_cast<std::int64_t>(tag_rank.Draw(rng)) + 1;
      bool seen = std::any_of(st.post_tags.begin() + std::ptrdiff_t(first), st.post_tags.end(),
                              [&](const auto& pt) { return pt.second == tag; });
      if (!seen) st.post_tags.emplace_back(id, tag);
    }
  }
  return Done(*copy);
}

Result<std::int64_t> LoadPostTags(PGconn* conn, SeedState& st) {
  auto copy = CopyStream::Begin(conn, "post_tags", "post_id, tag_id");
  if (!copy) return Fail(copy.error());
  for (const auto& [post, tag] : st.post_tags) {
    copy->Int(post).Int(tag);
    copy->EndRow();
  }
  return Done(*copy);
}

}  // namespace lv::bench
