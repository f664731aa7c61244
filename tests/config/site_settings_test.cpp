// The site settings store and its service against a real PostgreSQL: reads
// from the memory mirror with caller defaults, write-through, failed writes
// that leave memory alone, typed accessors and concurrent use.
#include "config/site_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "config/config.h"
#include "config/site_setting_service.h"
#include "db/migrate.h"
#include "db/schema.h"
#include "support/test_db.h"

namespace lv::config {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using Rows = std::map<std::string, std::string>;

// Googletest builds a new fixture for each test, so db_ is constructed anew and SetUp creates the
// tables before the body runs. The tests compare up to three views of the same settings: the
// store's memory through Get, All and the typed accessors, the table through TableRows and
// RowValue, and a second store from Open, which has to read the rows again. A write is right when
// these views agree.
class SiteSettingsTest : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so no test runs without its tables.
  void SetUp() override { ASSERT_TRUE(db::Migrate(db_.pool(), db::Tables()).has_value()); }

  // A store freshly loaded from the table, as at start-up.
  std::unique_ptr<SiteSettings> Open() {
    // On failure this records a non-fatal failure and returns null, which is why callers check the
    // pointer with ASSERT_NE before using it.
    auto store = SiteSettings::New(db_.pool());
    EXPECT_TRUE(store.has_value()) << store.error().message();
    return store ? std::move(*store) : nullptr;
  }

  // Writes a row behind the store's back.
  void PutRow(const std::string& key, const std::string& value) {
    // ASSERT_TRUE returns from this helper alone, so a failed insert marks the test as failed but
    // does not stop it. A store that is already open does not see the row, as it answers from
    // memory.
    ASSERT_TRUE(
        db_.pool()
            .Exec("INSERT INTO site_settings (key, value) VALUES ($1, $2)", db::Args(key, value))
            .has_value());
  }

  Rows TableRows() {
    // The map sorts by key, so comparisons do not depend on the row order, which the SELECT leaves
    // open. A failed query is recorded and gives an empty map.
    Rows out;
    auto rows = db_.pool().Exec("SELECT key, value FROM site_settings");
    EXPECT_TRUE(rows.has_value());
    if (rows) {
      for (const auto& r : *rows) out[r[0].c_str()] = r[1].c_str();
    }
    return out;
  }

  std::optional<std::string> RowValue(const std::string& key) {
    Rows rows = TableRows();
    auto it = rows.find(key);
    // The optional keeps a missing row (nullopt) apart from a row that holds empty text.
    return it == rows.end() ? std::nullopt : std::optional(it->second);
  }

  // From here on the table refuses the value "refused".
  void RefuseMarkerValue() {
    // PostgreSQL checks existing rows when the constraint is added, so this must run while no row
    // holds "refused". Afterwards inserts and updates with that value both fail, while other
    // values still go through.
    db_.ExecRaw(
        "ALTER TABLE site_settings ADD CONSTRAINT refuse_marker CHECK (value <> 'refused')");
  }

  // As a fixture member it outlives the stores and services that the test bodies create as locals
  // over its pool.
  testing::TestDatabase db_;
};

TEST_F(SiteSettingsTest, LoadsRowsAndFallsBackToDefaults) {
  // Both rows must be in place before Open, because the store loads the table when it is created.
  PutRow("site.name", "");
  PutRow("back.office.key", "kept");
  auto s = Open();
  ASSERT_NE(s, nullptr);

  EXPECT_EQ(s->Get("site.name", "x"), "");  // present, even though empty
  EXPECT_EQ(s->Get("site.tagline", "x"), "x");
  // All lists stored rows alone: asking for site.tagline with a default did not add that key.
  EXPECT_EQ(s->All(), (Rows{{"site.name", ""}, {"back.office.key", "kept"}}));

  SiteInfoDefaults info = s->SiteInfo();
  EXPECT_EQ(info.SiteName, "");
  EXPECT_EQ(info.SiteTagline, "下一代开发者社区");
  EXPECT_EQ(info.Framework, "Framework: Keelforge");
  EXPECT_EQ(info.CopyrightStart, "2024");
  // Only presence is checked, so the default address can change without touching this test.
  EXPECT_FALSE(info.ContactEmail.empty());
  EXPECT_EQ(info.ICPNumber, "");
  EXPECT_EQ(s->ThemeName(), "Tessel-2026");
  EXPECT_EQ(s->PasswordStrength(), "medium");
  EXPECT_EQ(s->GuidelinesTimer(), 60);
  EXPECT_TRUE(s->IsRegistrationEnabled());
  EXPECT_TRUE(s->ShowGuidelinesModal());
  EXPECT_TRUE(s->ForceGuidelines());
  EXPECT_FALSE(s->IsMaintenanceEnabled());
}

TEST_F(SiteSettingsTest, LoadFailureIsReturned) {
  // SetUp has already created the table, so the load itself has to fail. An empty store instead of
  // an error would pass for a site with no settings.
  db_.ExecRaw("DROP TABLE site_settings");
  EXPECT_FALSE(SiteSettings::New(db_.pool()).has_value());
}

TEST_F(SiteSettingsTest, ParsesOnlyTheFixedBooleanSpellings) {
  // Spelling -> parsed value; nullopt means the caller's default applies.
  std::vector<std::pair<std::string, std::optional<bool>>> cases;
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) cases.emplace_back(t, true);
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) cases.emplace_back(f, false);
  // These are near misses: mixed case, a number other than 0 or 1, a leading blank and empty text.
  // None of them may be trimmed or guessed into a boolean.
  for (const char* other : {"yes", "no", "tRUE", "2", " true", ""}) {
    cases.emplace_back(other, std::nullopt);
  }
  auto s = Open();
  ASSERT_NE(s, nullptr);
  for (const auto& [text, parsed] : cases) {
    SCOPED_TRACE("stored \"" + text + "\"");
    ASSERT_TRUE(s->Set("maintenance.enabled", text).has_value());
    // Asking with both defaults tells a parsed value from a fallback: "0" answers false twice,
    // while "yes" answers false and then true, following the default.
    EXPECT_EQ(s->GetBool("maintenance.enabled", false), parsed.value_or(false));
    EXPECT_EQ(s->GetBool("maintenance.enabled", true), parsed.value_or(true));
    EXPECT_EQ(s->IsMaintenanceEnabled(), parsed.value_or(false));
  }
}

TEST_F(SiteSettingsTest, SetBoolStoresTextAndAccessorsFollow) {
  auto s = Open();
  ASSERT_NE(s, nullptr);
  // Registration is on by default, so false is written first: a true result alone could also come
  // from the default.
  ASSERT_TRUE(s->SetBool("registration.enabled", false).has_value());
  // The stored text is the word, not "0" or "1".
  EXPECT_EQ(RowValue("registration.enabled"), "false");
  EXPECT_EQ(s->Get("registration.enabled", ""), "false");
  EXPECT_FALSE(s->IsRegistrationEnabled());

  ASSERT_TRUE(s->SetBool("registration.enabled", true).has_value());
  EXPECT_EQ(RowValue("registration.enabled"), "true");
  EXPECT_TRUE(s->IsRegistrationEnabled());
}

TEST_F(SiteSettingsTest, PasswordStrengthAcceptsOnlyTheFourExactNames) {
  // Unknown text falls back to "medium", so "HIGH" gives "medium" and not "high": case and the
  // underscore both count.
  const std::pair<const char*, const char*> cases[] = {
      {"low", "low"},          {"medium", "medium"},
      {"high", "high"},        {"very_high", "very_high"},
      {"HIGH", "medium"},      {"Low", "medium"},
      {"very-high", "medium"}, {"", "medium"},
      {"extreme", "medium"},
  };
  auto s = Open();
  ASSERT_NE(s, nullptr);
  for (const auto& [stored, expected] : cases) {
    SCOPED_TRACE(stored);
    ASSERT_TRUE(s->Set("password.strength", stored).has_value());
    EXPECT_EQ(s->PasswordStrength(), expected);
  }
}

TEST_F(SiteSettingsTest, GuidelinesTimerIsAPositiveWholeNumberOrSixty) {
  // The whole text must be a number: "12s" gives 60, not 12, and "1.5" is not cut to 1. "0" and
  // "-5" are whole numbers but not positive, so they also give 60.
  const std::pair<const char*, int> cases[] = {
      {"300", 300}, {"1", 1},    {"0", 60},   {"-5", 60},  {"abc", 60},
      {"", 60},     {"12s", 60}, {"1.5", 60}, {" 30", 60},
  };
  auto s = Open();
  ASSERT_NE(s, nullptr);
  for (const auto& [stored, expected] : cases) {
    SCOPED_TRACE(stored);
    ASSERT_TRUE(s->Set("registration.guidelines_timer", stored).has_value());
    EXPECT_EQ(s->GuidelinesTimer(), expected);
  }
}

TEST_F(SiteSettingsTest, WritesThroughSoANewStoreSeesTheValue) {
  auto s = Open();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->Set("site.name", "Nova").has_value());
  ASSERT_TRUE(s->Set("site.name", "Nova 2").has_value());  // the update path
  ASSERT_TRUE(s->Set("back.office.key", "v").has_value());

  EXPECT_EQ(TableRows(), (Rows{{"site.name", "Nova 2"}, {"back.office.key", "v"}}));
  // The second store knows only what the table holds, so equal contents show that nothing stayed
  // in memory alone.
  auto reloaded = Open();
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(reloaded->Get("site.name", "x"), "Nova 2");
  EXPECT_EQ(reloaded->All(), s->All());
}

TEST_F(SiteSettingsTest, FailedWriteKeepsThePreviousValueAndLogsIt) {
  auto s = Open();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->Set("site.name", "Old").has_value());
  RefuseMarkerValue();

  std::vector<std::string> lines;
  // The sink holds a reference to the local vector, so it is removed right after the two writes;
  // left in place it would outlive the vector.
  log::SetSinkForTesting([&lines](std::string_view line) { lines.emplace_back(line); });
  // One refused write hits an existing key and the other a new one, so both the update and the
  // insert are covered.
  auto updated = s->Set("site.name", "refused");
  auto created = s->Set("site.new", "refused");
  log::SetSinkForTesting({});

  EXPECT_FALSE(updated.has_value());
  EXPECT_FALSE(created.has_value());
  EXPECT_EQ(s->Get("site.name", "x"), "Old");
  // The default "absent" comes back because the refused key was not left in memory.
  EXPECT_EQ(s->Get("site.new", "absent"), "absent");
  EXPECT_EQ(s->All(), (Rows{{"site.name", "Old"}}));
  EXPECT_EQ(TableRows(), (Rows{{"site.name", "Old"}}));
  // The match ends at "err=" so that the database's own error wording is not pinned.
  EXPECT_THAT(lines,
              Contains(HasSubstr("[SiteSettings] Set FAIL key=site.name value=refused err=")));
}

// A theme whose templates fail to load is never stored: the next start
// would fail on it.
TEST_F(SiteSettingsTest, UpdateThemeStoresNothingWhenTheLoadFails) {
  auto s = Open();
  ASSERT_NE(s, nullptr);
  SiteSettingService service(*s);
  std::vector<std::string> reloaded;
  // Records the name before failing, which lets the test count the load attempts.
  ThemeReloader failing = [&reloaded](const std::string& theme) -> Result<void> {
    reloaded.push_back(theme);
    return Fail("template: broken.html: unexpected EOF");
  };

  auto result = service.UpdateTheme("Nova", failing);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "template: broken.html: unexpected EOF");
  // Exactly one load is expected: nothing was written, so there is no second call for the previous
  // theme.
  EXPECT_EQ(reloaded, std::vector<std::string>{"Nova"});
  EXPECT_EQ(s->ThemeName(), "Tessel-2026");
  // ThemeName answers the default for a missing row, so the table is checked too, to show that no
  // row was made.
  EXPECT_EQ(RowValue("site.theme"), std::nullopt);

  // A null reloader skips the load step and the name is stored directly.
  EXPECT_TRUE(service.UpdateTheme("Plain", nullptr).has_value());
  EXPECT_EQ(s->ThemeName(), "Plain");
}

// The load comes first; when the write then fails, the previous theme is
// loaded back, so the templates in use match the stored name.
TEST_F(SiteSettingsTest, UpdateThemeLoadsThePreviousThemeBackWhenTheWriteFails) {
  auto s = Open();
  ASSERT_NE(s, nullptr);
  SiteSettingService service(*s);
  // Stored without a reloader, so the list below holds only the loads of the refused update.
  ASSERT_TRUE(service.UpdateTheme("Plain", nullptr).has_value());
  RefuseMarkerValue();
  std::vector<std::string> reloaded;
  auto result =
      service.UpdateTheme("refused", [&reloaded](const std::string& theme) -> Result<void> {
        reloaded.push_back(theme);
        return {};
      });
  EXPECT_FALSE(result.has_value());
  // The load of "refused" succeeds, the constraint then rejects the write, and "Plain" is loaded
  // again. The call still reports the write error, although the second load worked.
  EXPECT_EQ(reloaded, (std::vector<std::string>{"refused", "Plain"}));
  EXPECT_EQ(s->ThemeName(), "Plain");
  EXPECT_EQ(RowValue("site.theme"), "Plain");
}

TEST_F(SiteSettingsTest, AuditSwitchesAndCookieFlagFallBackToTheirDefaults) {
  auto s = Open();
  ASSERT_NE(s, nullptr);
  SiteSettingService service(*s);

  // No row exists for this type yet, so the answer follows the argument both ways.
  EXPECT_TRUE(s->IsAuditTypeEnabled("bio", true));
  EXPECT_FALSE(s->IsAuditTypeEnabled("bio", false));
  // Running with both values shows that the answers come from the configuration and not from a
  // fixed default.
  for (bool configured : {true, false}) {
    SCOPED_TRACE(configured);
    Config cfg;
    cfg.audit.enabled = configured;
    cfg.server.cookie_secure = configured;
    auto configured_store = SiteSettings::New(db_.pool(), DefaultsFrom(cfg));
    ASSERT_TRUE(configured_store.has_value());
    EXPECT_EQ((*configured_store)->IsAuditEnabled(), configured);
    EXPECT_EQ((*configured_store)->CookieSecure(), configured);
  }

  // Stored rows win over the configuration and the caller's defaults.
  ASSERT_TRUE(s->SetBool("audit.enabled", true).has_value());
  // The type name "bio" is looked up under the key audit.bio_audit, as the accessor checks below
  // show.
  ASSERT_TRUE(s->SetBool("audit.bio_audit", false).has_value());
  ASSERT_TRUE(s->SetBool("site.cookie_secure", true).has_value());
  EXPECT_TRUE(s->IsAuditEnabled());
  EXPECT_TRUE(s->CookieSecure());
  EXPECT_FALSE(s->IsAuditTypeEnabled("bio", true));
  EXPECT_TRUE(s->IsAuditTypeEnabled("avatar", true));

  // Rows exist for the main switch (true) and for bio (false), and both override the opposite
  // values passed in. Username and avatar have no row, so they keep the passed true and false.
  AuditSettings got = service.GetAuditSettings(
      {.Enabled = false, .UsernameAudit = true, .AvatarAudit = false, .BioAudit = true});
  EXPECT_TRUE(got.enabled);
  EXPECT_TRUE(got.username_audit);
  EXPECT_FALSE(got.avatar_audit);
  EXPECT_FALSE(got.bio_audit);
}

TEST_F(SiteSettingsTest, AllReturnsACopy) {
  auto s = Open();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->Set("site.name", "A").has_value());
  Rows copy = s->All();
  // Checks both directions: edits to the copy must not reach the store, and the later Set must not
  // show up in the copy.
  copy["site.name"] = "changed";
  copy["injected"] = "x";
  ASSERT_TRUE(s->Set("site.tagline", "B").has_value());

  EXPECT_EQ(copy, (Rows{{"site.name", "changed"}, {"injected", "x"}}));
  EXPECT_EQ(s->All(), (Rows{{"site.name", "A"}, {"site.tagline", "B"}}));
}

// Readers run against writers: no crash, a reader never sees a writer's own
// key go backwards, and at the end memory, the table and a fresh load agree,
// also on the key every writer fought over.
TEST_F(SiteSettingsTest, ConcurrentReadersAndWritersEndConsistent) {
  constexpr int kWriters = 3;
  constexpr int kReaders = 3;
  constexpr int kWrites = 40;
  auto s = Open();
  ASSERT_NE(s, nullptr);

  log::SetSinkForTesting([](std::string_view) {});  // 240 "Set OK" lines
  // Readers loop until this reaches zero, so each writer lowers it after its last write.
  std::atomic<int> writers_left = kWriters;
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kWrites; ++i) {
        // Each writer has a key of its own and writes 0 to 39 in rising order, which is what lets
        // readers check for steps backwards.
        if (!s->Set("w." + std::to_string(w), std::to_string(i))) ++failures;
        // Writers end on different values: at i = 39, writer 0 stores false, writer 1 true and
        // writer 2 false. The last one to write decides, so the final value cannot be predicted,
        // only compared between memory and table.
        if (!s->SetBool("shared", (i + w) % 2 == 0)) ++failures;
      }
      --writers_left;
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      // Starts at -1 to match the default used below, so a key not written yet does not count as a
      // step back.
      std::vector<int> last(kWriters, -1);
      while (writers_left > 0) {
        for (int w = 0; w < kWriters; ++w) {
          int seen = std::stoi(s->Get("w." + std::to_string(w), "-1"));
          if (seen < last[w]) ++failures;
          last[w] = seen;
        }
        s->GetBool("shared", false);
        // At most four keys can exist: w.0, w.1, w.2 and shared.
        if (s->All().size() > kWriters + 1) ++failures;
      }
    });
  }
  // All threads must end before the sink is reset and the final state is compared.
  for (auto& t : threads) t.join();
  log::SetSinkForTesting({});

  EXPECT_EQ(failures, 0);
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(s->Get("w." + std::to_string(w), ""), std::to_string(kWrites - 1));
  }
  // Covers the shared key: writing memory and table in different orders for two writers would
  // leave them unequal here.
  EXPECT_EQ(s->All(), TableRows());
  auto reloaded = Open();
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(reloaded->All(), s->All());
}

}  // namespace
}  // namespace lv::config
