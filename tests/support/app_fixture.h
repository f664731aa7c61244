// The whole application over a real database, driven through the real route
// table and wiring (app::Application) without a network: requests go straight
// into http::HandleRequest. Pages are rendered by a fake renderer that
// records the template and its data; bcrypt is cheap.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "config/config.h"
#include "config/site_settings.h"
#include "db/health.h"
#include "db/migrate.h"
#include "db/schema.h"
#include "db/seed.h"
#include "http/router.h"
#include "http/server.h"
#include "model/roles.h"
#include "support/fake_renderer.h"
#include "support/roles.h"
#include "support/test_db.h"

namespace lv::testing {

inline constexpr char kPassword[] = "Zt8mK2qP";
inline const std::string kCsrfToken(64, 'a');

struct Reply {
  int status = 0;
  nlohmann::json body;
  std::string text;
  std::string location;
  std::string sid_cookie;  // the Set-Cookie line for qrn_sid, if any
  std::vector<std::string> set_cookies;
};

// Optional parts of a request.
struct Send {
  std::string sid;   // session cookie
  bool csrf = true;  // send the CSRF cookie and header
  std::string ip = "203.0.113.7";
  std::string cookies;  // extra "a=b; c=d"
  std::string content_type = "application/json";
};

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The schema as start-up leaves it.
    ASSERT_TRUE(db::Migrate(db_.pool(), db::Tables()));
    ASSERT_TRUE(db::EnsureEmailIndexes(db_.pool(), nullptr));
    ASSERT_TRUE(db::SeedCommunityFund(db_.pool()));
    settings_ = std::move(config::SiteSettings::New(db_.pool()).value());
    cfg_.server.mode = "release";
    cfg_.session.idle_timeout = 30;
    cfg_.session.remember_timeout = 43200;
    cfg_.session.cleanup_interval = 3600;
    cfg_.bcrypt.cost = 4;
    ::lv::testing::UseStandardRoles();
    db::SetDBHealthyForTesting(true);
    router_.SetRenderer(&renderer_);
    app_ = std::make_unique<app::Application>(db_.pool(), cfg_, *settings_, Redis());
    app_->Install(router_);
  }

  Reply Do(const std::string& method, const std::string& target, const std::string& body = "",
           const Send& opt = {}) {
    http::Request req;
    req.method = method;
    req.target = target;
    EXPECT_TRUE(http::SplitTarget(target, &req.path, &req.raw_query));
    std::string cookie = opt.csrf ? "qrn_csrf=" + kCsrfToken : "";
    auto add = [&cookie](const std::string& c) {
      if (!c.empty()) cookie += (cookie.empty() ? "" : "; ") + c;
    };
    if (!opt.sid.empty()) add("qrn_sid=" + opt.sid);
    add(opt.cookies);
    if (!cookie.empty()) req.headers.push_back({"Cookie", cookie});
    if (opt.csrf) req.headers.push_back({"X-CSRF-Token", kCsrfToken});
    req.headers.push_back({"Content-Type", opt.content_type});
    req.headers.push_back({"User-Agent", "TestAgent/1"});
    req.headers.push_back({"Host", "site.example"});
    req.body = body;
    req.remote_addr = opt.ip;
    http::Context ctx(std::move(req));
    http::HandleRequest(router_, ctx);
    Reply r;
    r.status = ctx.response().status;
    r.text = ctx.response().body;
    r.body = nlohmann::json::parse(r.text, nullptr, false);
    r.location = std::string(ctx.response().Header("Location"));
    for (const auto& h : ctx.response().headers) {
      if (!http::EqualsIgnoreCase(h.name, "Set-Cookie")) continue;
      r.set_cookies.push_back(h.value);
      if (h.value.starts_with("qrn_sid=")) r.sid_cookie = h.value;
    }
    return r;
  }

  static std::string RegisterBody(const std::string& email, const std::string& password = kPassword,
                                  bool remember = false) {
    return nlohmann::json({{"email", email},
                           {"password", password},
                           {"confirm_password", password},
                           {"remember_me", remember}})
        .dump();
  }
  static std::string SidOf(const Reply& r) {
    std::smatch m;
    return std::regex_search(r.sid_cookie, m, std::regex("^qrn_sid=([^;]+)")) ? m[1].str() : "";
  }

  // A fixture whose sessions live in Redis returns its client (and sets
  // cfg_.redis.enabled); null keeps them in memory.
  virtual session::RedisClient* Redis() { return nullptr; }

  struct Account {
    std::int64_t id = 0;
    std::string sid;
  };
  // Registers `email` from its own address, then sets the account's role,
  // status and experience; returns its id and a session opened after the
  // changes (so the session carries them).
  Account SignUp(const std::string& email, const std::string& role = "user", std::int64_t exp = 10,
                 const std::string& status = "active") {
    // Each account registers from its own address: registrations per
    // address are limited.
    std::string ip =
        "198.51." + std::to_string(100 + signups_ / 250) + "." + std::to_string(1 + signups_ % 250);
    ++signups_;
    Reply reg = Do("POST", "/api/auth/register", RegisterBody(email), {.ip = ip});
    EXPECT_EQ(reg.status, 200) << reg.text;
    EXPECT_TRUE(
        db_.pool().Exec("UPDATE users SET role = $1, status = $2, exp = $3 WHERE email = $4",
                        db::Args(role, status, exp, email)));
    Reply login = Do("POST", "/api/auth/login",
                     nlohmann::json({{"email", email}, {"password", kPassword}}).dump(),
                     {.ip = "198.51.100.2"});
    EXPECT_EQ(login.status, 200) << login.text;
    return {reg.body["data"]["id"].get<std::int64_t>(), SidOf(login)};
  }

  int signups_ = 0;
  TestDatabase db_;
  config::Config cfg_;
  std::unique_ptr<config::SiteSettings> settings_;
  FakeRenderer renderer_;
  http::Router router_;
  std::unique_ptr<app::Application> app_;
};

}  // namespace lv::testing
