// InjectSiteInfo over a real settings store: keys, types, and the chain
// carrying on after it.
#include "common/site_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/context_keys.h"
#include "common/test_helpers.h"

namespace lv::common {
namespace {

using fixtures::MakeContext;

// Run builds the handler anew on each call from the fixture's store, so a test must store its
// settings before calling it. The context is returned so that its keys can be read after the chain
// has finished.
class InjectSiteInfoTest : public fixtures::SettingsTest {
 protected:
  // Runs InjectSiteInfo followed by a handler that notes it ran.
  http::Context Run() {
    http::Context ctx = MakeContext("/");
    ctx.SetChain(std::make_shared<const http::HandlerChain>(http::HandlerChain{
        InjectSiteInfo(*settings_), [](http::Context& c) { c.String(200, "next"); }}));
    ctx.Next();
    return ctx;
  }
};

// The typed optional tells a key that was set to an empty string from one that was never set. That
// matters for the ICP number, which is empty by default but must still be present.
TEST_F(InjectSiteInfoTest, DefaultsAreAllSetAndTheChainContinues) {
  http::Context ctx = Run();
  EXPECT_EQ(ctx.response().body, "next");
  for (const char* key :
       {kSiteName, kSiteTagline, kSiteContactEmail, kSiteFramework, kSiteCopyrightStart,
        kSiteOperatorName, kSiteICPNumber, kSiteICPLicense, kSitePoliceNumber, kSiteWenWangWen,
        kSiteAlgorithmFiling, kSitePrivacyURL, kSiteTermsURL}) {
    EXPECT_TRUE(ctx.GetAs<std::string>(key).has_value()) << key;
  }
  EXPECT_EQ(ctx.GetString(kSiteName), settings_->SiteInfo().SiteName);
  EXPECT_EQ(ctx.GetString(kSiteICPNumber), "");
  EXPECT_EQ(ctx.GetAs<bool>(kIsMaintenance), false);
  EXPECT_EQ(ctx.GetAs<std::int64_t>(kRegistrationGuidelinesTimer), 60);
}

// Settings are stored as text and converted on the way into the context: "true" is read back as a
// bool and "15" as an int64.
TEST_F(InjectSiteInfoTest, ReflectsCurrentSettings) {
  Put("site.name", "测试站");
  Put("site.icp_number", "京ICP备00000000号");
  Put("site.terms_url", "/terms");
  Put("maintenance.enabled", "true");
  Put("registration.guidelines_timer", "15");
  http::Context ctx = Run();
  EXPECT_EQ(ctx.GetString(kSiteName), "测试站");
  EXPECT_EQ(ctx.GetString(kSiteICPNumber), "京ICP备00000000号");
  EXPECT_EQ(ctx.GetString(kSiteTermsURL), "/terms");
  EXPECT_EQ(ctx.GetAs<bool>(kIsMaintenance), true);
  EXPECT_EQ(ctx.GetAs<std::int64_t>(kRegistrationGuidelinesTimer), 15);
}

}  // namespace
}  // namespace lv::common
