// Shared fixtures of the common-layer tests: request contexts and a site
// settings store over a fresh, migrated database.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/site_settings.h"
#include "db/migrate.h"
#include "db/schema.h"
#include "http/context.h"
#include "model/roles.h"
#include "support/test_db.h"

namespace lv::common::fixtures {

// A context for `target` ("/path?query", still encoded), as the server makes it.
inline http::Context MakeContext(const std::string& target, std::string method = "GET") {
  http::Request req;
  req.method = std::move(method);
  req.target = target;
  EXPECT_TRUE(http::SplitTarget(target, &req.path, &req.raw_query)) << target;
  return http::Context(std::move(req));
}

// The role tables of the shipped configuration.
inline void UseDefaultRoles() {
  model::SetRoleTables(
      {{"user", 1}, {"moderator", 2}, {"admin", 3}, {"owner", 4}},
      {{"user", "用户"}, {"moderator", "版主"}, {"admin", "管理员"}, {"owner", "站长"}}, {});
}

// A test with a SiteSettings store loaded from an empty, migrated database.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db::Migrate(db_.pool(), db::Tables()).has_value());
    auto store = config::SiteSettings::New(db_.pool());
    ASSERT_TRUE(store.has_value()) << store.error().message();
    settings_ = std::move(*store);
  }

  void Put(const std::string& key, const std::string& value) {
    auto res = settings_->Set(key, value);
    ASSERT_TRUE(res.has_value()) << res.error().message();
  }

  lv::testing::TestDatabase db_;
  std::unique_ptr<config::SiteSettings> settings_;
};

}  // namespace lv::common::fixtures
