// One linked set rendered by several threads at once gives every thread
// the same output (and, under the sanitizers, no data race or leak).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tmpl/tmpl_test_util.h"

namespace lv::tmpl {
namespace {

TEST(ConcurrencyTest, ThreadsRenderTheSameSetAlike) {
  TemplateSet set;
  // An empty string from the helper means that the set compiled, so a failure here prints the
  // compile error itself.
  ASSERT_EQ(testing::CompileError(
                &set, {{"base.html", "<title>{{ Title }}</title>{% block body %}{% endblock %}"},
                       {"page.html",
                        "{% extends \"base.html\" %}{% set Title = SiteName ~ \"·列表\" %}"
                        "{% block body %}{% for p in posts %}{% include \"card\" %}{% endfor %}"
                        "{% endblock %}"},
                       {"card.html",
                        "{% define \"card\" %}<a href=\"/posts/{{ p.ID }}\" "
                        "onclick=\"open({{ p.ID }})\">{{ p.Title | substr(0, 2) }} "
                        "{{ p.Views | formatCount }}</a>{% enddefine %}"}}),
            "");
  nlohmann::json data = {{"SiteName", "青岚"}, {"posts", nlohmann::json::array()}};
  // Views run from 0 to 49000, so formatCount gives plain digits up to post 9 and the 万 form from
  // post 10 on.
  for (int i = 0; i < 50; ++i) {
    data["posts"].push_back(
        {{"ID", i}, {"Title", "标题<" + std::to_string(i)}, {"Views", i * 1000}});
  }
  std::string want;
  // Rendered before any thread starts, as the reference for the others.
  ASSERT_TRUE(set.Render("page.html", data, &want).has_value());

  constexpr int kThreads = 4;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because t changes while the threads run. The rest is shared
    // by reference and outlives them through the joins below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        std::string out;
        // Each thread writes only its own element, so the counters need no lock.
        if (!set.Render("page.html", data, &out).has_value() || out != want) ++mismatches[t];
      }
    });
  }
  // Joining must come before the counters are read.
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace lv::tmpl
