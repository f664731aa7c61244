// Faults the fuzz targets found in the header and body parsers, kept as
// tables (their inputs are also in tests/fixtures/fuzz/).
#include <gtest/gtest.h>

#include "http/cookie.h"
#include "http/form.h"

namespace lv::http {
namespace {

TEST(FindCookieTest, ValuesWithControlCharactersAreNotCookies) {
  struct Case {
    std::string header;
    std::optional<std::string> value;
  } cases[] = {
      {"a=ok; b=2", "ok"},
      {"a=\"quoted\"", "quoted"},
      {"a =\n a = b ; c=d", std::nullopt},  // a line break inside the value
      {"a=x\ry", std::nullopt},
      {std::string("a=x\0y", 5), std::nullopt},
      {"a=x\ty; a=second", "second"},  // the broken pair is skipped
  };
  for (const auto& c : cases) EXPECT_EQ(FindCookie(c.header, "a"), c.value) << c.header;
}

TEST(ParseFormTest, APartHeaderWithABareLineBreakIsMalformed) {
  auto body = [](const std::string& disposition) {
    return "--b\r\nContent-Disposition: " + disposition + "\r\n\r\ndata\r\n--b--\r\n";
  };
  Request req;
  req.headers.push_back({"Content-Type", "multipart/form-data; boundary=b"});
  req.body = body("form-data; name=\"f\"; filename=\"a.png\"");
  auto ok = ParseForm(req);
  ASSERT_TRUE(ok);
  ASSERT_NE(ok->File("f"), nullptr);
  EXPECT_EQ(ok->File("f")->filename, "a.png");

  for (const char* broken : {"form-data; name=\"f\"; filename=\"a.png\nX: y\"",
                             "form-data; name=\"f\r\"; filename=\"a.png\""}) {
    req.body = body(broken);
    EXPECT_FALSE(ParseForm(req)) << broken;
  }
}

}  // namespace
}  // namespace lv::http
