// The application over a real database with what the community features'
// tests share: members, published posts, counting rows, and running
// requests at the same moment.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/app_fixture.h"

namespace lv::testing {

class CommunityFixture : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Posts are published as they are written.
    ASSERT_TRUE(settings_->SetBool("audit.enabled", false));
  }

  // A published post by `author`; returns its id.
  std::int64_t Publish(const Account& author, const std::string& title = "一篇文章") {
    Reply r = Do("POST", "/api/studio/posts",
                 nlohmann::json({{"title", title}, {"body", "正文"}}).dump(), {.sid = author.sid});
    EXPECT_EQ(r.status, 200) << r.text;
    return r.body["data"]["id"].get<std::int64_t>();
  }

  // The single integer `sql` selects.
  std::int64_t Number(const std::string& sql, const db::Params& params = {}) {
    auto row = db_.pool().ExecOne(sql, params);
    EXPECT_TRUE(row) << sql;
    return row && !(*row)[0].is_null() ? (*row)[0].as<std::int64_t>() : -1;
  }
  void Exec(const std::string& sql, const db::Params& params = {}) {
    EXPECT_TRUE(db_.pool().Exec(sql, params)) << sql;
  }

  // Runs fn(0) ... fn(n - 1) on n threads released together.
  static void AtOnce(int n, const std::function<void(int)>& fn) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) {
      threads.emplace_back([&, i] {
        ready.fetch_add(1);
        while (ready.load() < n) std::this_thread::yield();
        fn(i);
      });
    }
    for (auto& t : threads) t.join();
  }
};

}  // namespace lv::testing
