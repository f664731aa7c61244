// Health, readiness and the metrics scrape through the real route table.
// The scrape is read by a strict parser of the text format: every sample
// belongs to a family declared with HELP and TYPE before it, names and
// labels are well formed, no series repeats, and histograms are cumulative
// with +Inf equal to their count.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/site_metrics.h"
#include "db/health.h"
#include "support/app_fixture.h"

namespace lv::app {
namespace {

using ::lv::testing::Reply;

// Problems found in an exposition; empty when it is well formed.
std::vector<std::string> CheckExposition(const std::string& text) {
  static const std::regex kHelp(R"(^# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) .+$)");
  static const std::regex kType(R"(^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram)$)");
  // The code below reads group 1 as the name, 3 as the labels without braces and 7 as the value,
  // so another capturing group would shift these numbers. A label value may hold a backslash
  // escape but no bare quote. Empty braces do not match, nor does a second field after the value.
  static const std::regex kSample(
      R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{([a-zA-Z_][a-zA-Z0-9_]*="(\\.|[^"\\])*"(,[a-zA-Z_][a-zA-Z0-9_]*="(\\.|[^"\\])*")*)\})? (\S+)$)");
  std::vector<std::string> problems;
  std::map<std::string, std::string> types;  // family -> type
  std::string family, help_for;
  std::set<std::string> series;
  std::map<std::string, double> last_bucket;  // histogram series without le -> last value
  std::map<std::string, double> inf, count;
  std::istringstream lines(text);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    ++n;
    std::smatch m;
    const std::string where = "line " + std::to_string(n) + ": " + line;
    if (std::regex_match(line, m, kHelp)) {
      help_for = m[1];
      continue;
    }
    if (std::regex_match(line, m, kType)) {
      // The name must match the latest HELP line, so a HELP for one family followed by a TYPE for
      // another is a problem.
      if (m[1] != help_for) problems.push_back("TYPE without HELP, " + where);
      if (types.contains(m[1])) problems.push_back("family declared twice, " + where);
      family = m[1];
      types[family] = m[2];
      continue;
    }
    if (!std::regex_match(line, m, kSample)) {
      problems.push_back("malformed, " + where);
      continue;
    }
    const std::string name = m[1], labels = m[3], value = m[7];
    // Before the first TYPE line, family is empty and this lookup adds an empty type. The pattern
    // requires a non-empty name, so such a sample cannot equal the family and is reported just
    // below.
    const std::string& type = types[family];
    const bool belongs =
        name == family || (type == "histogram" && (name == family + "_bucket" ||
                                                   name == family + "_sum" ||
                                                   name == family + "_count"));
    if (!belongs) problems.push_back("sample outside its family, " + where);
    if (!series.insert(name + "{" + labels + "}").second) {
      problems.push_back("series repeated, " + where);
    }
    // Stays 0 when the value does not parse. The later checks still run, so one bad line can yield
    // more than one problem.
    double v = 0;
    try {
      v = value == "+Inf" ? INFINITY : std::stod(value);
    } catch (...) {
      problems.push_back("bad value, " + where);
    }
    if (type == "counter" && v < 0) problems.push_back("negative counter, " + where);
    if (name.ends_with("_bucket")) {
      std::smatch le;
      std::regex_search(labels, le, std::regex(R"re(,?le="([^"]*)")re"));
      // Dropping le gives the buckets of one series a common key. From route="/x",le="0.5" it
      // leaves route="/x", the same text its _count line carries, which lets the final loop pair
      // the +Inf bucket with the count.
      const std::string key = std::regex_replace(labels, std::regex(R"re(,?le="[^"]*")re"), "");
      // Buckets are compared in the order they are printed: 2 followed by 1 is a problem, while
      // equal neighbours pass.
      if (last_bucket.contains(key) && v < last_bucket[key]) {
        problems.push_back("bucket not cumulative, " + where);
      }
      last_bucket[key] = v;
      if (le[1] == "+Inf") inf[key] = v;
    } else if (name.ends_with("_count") && type == "histogram") {
      count[labels] = v;
    }
  }
  for (const auto& [key, v] : inf) {
    // A +Inf bucket with no matching _count line is reported too. Testing contains first keeps
    // count[key] from adding an entry.
    if (!count.contains(key) || count[key] != v) problems.push_back("+Inf differs from count: " + key);
  }
  return problems;
}

class OperationsTest : public ::lv::testing::AppFixture {};

// With maintenance mode on, both endpoints must answer 200 without setting a cookie. With the
// database marked down, readiness must turn to 503 and give the reason in its JSON body.
TEST_F(OperationsTest, HealthAnswersBeforeEveryGuardAndSetsNoCookie) {
  // Maintenance mode and a database outage refuse pages, not health.
  ASSERT_TRUE(settings_->SetBool("maintenance.enabled", true));
  Reply live = Do("GET", "/healthz", "", {.csrf = false});
  EXPECT_EQ(live.status, 200);
  EXPECT_TRUE(live.set_cookies.empty());
  Reply ready = Do("GET", "/readyz", "", {.csrf = false});
  EXPECT_EQ(ready.status, 200) << ready.text;
  EXPECT_EQ(ready.body["session_store"], "memory");
  EXPECT_TRUE(ready.set_cookies.empty());

  db::SetDBHealthyForTesting(false);
  Reply down = Do("GET", "/readyz", "", {.csrf = false});
  // Restored right after the one request that needs the outage, ahead of the checks on its reply,
  // so the requests that follow see a healthy database again.
  db::SetDBHealthyForTesting(true);
  EXPECT_EQ(down.status, 503);
  EXPECT_EQ(down.body["status"], "unready");
  EXPECT_EQ(down.body["reason"], "database unreachable");
  EXPECT_EQ(Do("GET", "/healthz", "", {.csrf = false}).status, 200);
}

// Sends four requests through the router, records each, then checks the scrape both as a whole and
// for particular series. Three targets share one route pattern and the fourth matches none.
TEST_F(OperationsTest, TheScrapeIsWellFormedAndCountsByRoutePattern) {
  SiteMetrics metrics(router_, db_.pool(), *app_);
  // Requests as the server records them: by the route each one matched.
  for (const char* target : {"/posts/1", "/posts/2", "/posts/3", "/no/such/page"}) {
    http::Request req;
    req.method = "GET";
    req.target = target;
    ASSERT_TRUE(http::SplitTarget(target, &req.path, &req.raw_query));
    req.remote_addr = "203.0.113.7";
    // Takes the request by move, so its fields have to be filled in before this line.
    http::Context ctx(std::move(req));
    http::HandleRequest(router_, ctx);
    // Runs after HandleRequest, which sets the status read here. The duration is a fixed 3 ms, so
    // the recorded time does not depend on the machine.
    metrics.Record(ctx, ctx.response().status, std::chrono::milliseconds(3));
  }
  const std::string text = metrics.Scrape();
  auto problems = CheckExposition(text);
  for (const auto& p : problems) ADD_FAILURE() << p;
  // The three post requests must add up in a single series with the value 3. The match is on plain
  // text, so it also fixes the label order route, method, status.
  EXPECT_NE(text.find(R"(route="/posts/:id",method="GET",status="404"} 3)"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("/posts/1"), std::string::npos);  // never the raw path
  EXPECT_NE(text.find(R"(route="unmatched")"), std::string::npos);
  for (const char* family :
       {"lumenvale_db_pool_connections_in_use", "lumenvale_db_pool_waiting",
        "lumenvale_db_pool_wait_seconds_total", "lumenvale_session_store",
        "lumenvale_cache_requests_total", "lumenvale_rate_limiter_refusals_total",
        "lumenvale_scheduler_runs_total", "process_open_fds", "process_start_time_seconds"}) {
    // Looks only for the declaration, not for a value. The space after the name stops a longer
    // name with the same beginning from matching.
    EXPECT_NE(text.find(std::string("# TYPE ") + family + " "), std::string::npos) << family;
  }
}

// Shows that the checker can fail, since a clean result in the scrape test would otherwise prove
// little. After one valid text come a sample with no TYPE, a repeated series, an unquoted label
// and a falling histogram. In the last, the buckets go from 2 to 1 while +Inf and the count are
// both 1, so only the cumulative check can report it.
TEST(ExpositionParserTest, CatchesWhatABrokenScrapeLooksLike) {
  EXPECT_TRUE(CheckExposition("# HELP a_total x\n# TYPE a_total counter\na_total 1\n").empty());
  EXPECT_FALSE(CheckExposition("a_total 1\n").empty());
  EXPECT_FALSE(CheckExposition("# HELP a x\n# TYPE a gauge\na{l=\"1\"} 1\na{l=\"1\"} 2\n").empty());
  EXPECT_FALSE(CheckExposition("# HELP a x\n# TYPE a gauge\na{l=unquoted} 1\n").empty());
  EXPECT_FALSE(CheckExposition("# HELP h x\n# TYPE h histogram\nh_bucket{le=\"1\"} 2\n"
                               "h_bucket{le=\"+Inf\"} 1\nh_count 1\n")
                   .empty());
}

}  // namespace
}  // namespace lv::app
