// The built-in template functions, and functions added by the caller.
#include <gtest/gtest.h>

#include "tmpl/tmpl_test_util.h"

namespace lv::tmpl {
namespace {

using testing::Render;

struct Case {
  const char* source;
  const char* want;
};

class FunctionCase : public ::testing::TestWithParam<Case> {};

// A template that fails while rendering yields its message after "ERROR: " in place of output, so
// one comparison serves both results and failures.
TEST_P(FunctionCase, Renders) {
  // big is the largest unsigned 64-bit integer and does not fit a signed one. The keys of m are
  // written out of order to show that json() sorts them.
  static const nlohmann::json data = R"({"big": 18446744073709551615, "nil": null, "seven": 7,
                                         "xs": [1, 2, 3], "m": {"b": [1], "a": "<"}})"_json;
  EXPECT_EQ(Render(GetParam().source, data), GetParam().want) << GetParam().source;
}

// The argument is in minutes, and zero or less counts as expiring. Smaller units are cut off, not
// rounded: 1439 is 23 hours 59 minutes and shows 23 hours. Past a day, hours appear only when
// there are some, so 1441 gives one day and 1500, which is 1440 + 60, one day and one hour.
INSTANTIATE_TEST_SUITE_P(
    FormatTTL, FunctionCase,
    ::testing::Values(
        Case{"{{ formatTTL(0) }}|{{ formatTTL(-5) }}|{{ formatTTL(59) }}|{{ formatTTL(61) }}",
             "即将过期|即将过期|59 分钟|1 小时"},
        Case{"{{ formatTTL(1439) }}|{{ formatTTL(1441) }}|{{ formatTTL(1500) }}|{{ formatTTL(2880) "
             "}}",
             "23 小时|1 天|1 天 1 小时|2 天"}));

// The unit is chosen before rounding to one decimal, so 99999999 stays in 万 and rounds up to
// 10000.0万. Negative numbers are printed as they are.
INSTANTIATE_TEST_SUITE_P(
    FormatCount, FunctionCase,
    ::testing::Values(
        Case{"{{ formatCount(9999) }}|{{ formatCount(10000) }}|{{ formatCount(12345) }}|{{ "
             "formatCount(99999) }}",
             "9999|1.0万|1.2万|10.0万"},
        Case{
            "{{ formatCount(99999999) }}|{{ formatCount(100000000) }}|{{ formatCount(123456789) }}",
            "10000.0万|1.0亿|1.2亿"},
        Case{"{{ formatCount(-50000) }}|{{ formatCount(0) }}|{{ formatCount(big) }}",
             "-50000|0|184467440737.1亿"}));

// Takes a start and a length, both counted in characters and not bytes. Reaching past the end
// shortens the result, down to nothing, but a negative start is an error.
INSTANTIATE_TEST_SUITE_P(
    Substr, FunctionCase,
    ::testing::Values(
        Case{"{{ substr(\"你好世界\", 1, 2) }}|{{ substr(\"你好世界\", 4, 9) }}|{{ "
             "substr(\"你好世界\", 2, 10) }}",
             "好世||世界"},
        Case{"[{{ substr(\"你好世界\", 0, 0) }}{{ substr(\"abc\", 9, 1) }}{{ substr(nil, 0, 1) }}]",
             "[]"},
        Case{"{{ substr(\"a<b\", 0, 2) }}", "a&lt;"},
        Case{"{{ substr(\"你好\", -1, 1) }}", "ERROR: t.html:1: substr: negative start -1"},
        Case{"{{ substr(7, 0, 1) }}", "ERROR: t.html:1: substr: expects text, got number"}));

INSTANTIATE_TEST_SUITE_P(
    Others, FunctionCase,
    ::testing::Values(
        Case{"{{ str(0) }}|{{ str(42) }}|{{ str(big) }}", "0|42|18446744073709551615"},
        Case{"{{ str(-1) }}", "ERROR: t.html:1: str: expects an unsigned integer, got -1"},
        Case{"{{ str(\"1\") }}", "ERROR: t.html:1: str: expects an unsigned integer, got text"},
        Case{"{{ derefUint(nil) }}|{{ derefUint(missing) }}|{{ derefUint(seven) }}", "0|0|7"},
        Case{"{{ derefUint(-1) }}",
             "ERROR: t.html:1: derefUint: expects an unsigned integer, got -1"},
        Case{"{{ len(\"你好世界\") }}|{{ len(xs) }}|{{ len(m) }}|{{ len(nil) }}|{{ len(\"\") }}",
             "4|3|2|0|0"},
        Case{"{{ len(7) }}", "ERROR: t.html:1: len: expects text, a list or a map, got number"},
        Case{"{{ add(1, 2) }}|{{ subtract(1, 5) }}|{{ add(seven, -7) }}", "3|-4|0"},
        Case{"{{ add(9223372036854775807, 1) }}", "ERROR: t.html:1: add: integer overflow"},
        Case{"{{ formatTTL(\"1\") }}", "ERROR: t.html:1: formatTTL: expects an integer, got text"},
        Case{"{{ json(m) }}|{{ json(\"x\") }}|{{ json(nil) }}",
             "{&#34;a&#34;:&#34;&lt;&#34;,&#34;b&#34;:[1]}|&#34;x&#34;|null"},
        Case{"{{ safeHTML(\"<i>\") }}{{ safeHTML(nil) }}{{ safeHTML(safeHTML(\"<b>\")) }}",
             "<i><b>"},
        Case{"{{ safeHTML(1) }}", "ERROR: t.html:1: safeHTML: expects text, got number"}));

// The function has to be added before the template that calls it is parsed, because names are
// resolved at compile time.
TEST(AddFunctionTest, CallerFunctionsAreCalledAndTheirErrorsNameTheLine) {
  TemplateSet set;
  set.AddFunction("assetV", [](std::span<const Value> args) -> lv::Result<Value> {
    if (args.size() != 1 || !args[0].is_text()) return lv::Fail("assetV: expects one path");
    return Value::Text(args[0].text() == "/static/a.css" ? "1a2b" : "0");
  });
  // The call without arguments compiles, unlike one to a built-in with the wrong count. It is the
  // function that rejects it, and only once the branch runs.
  ASSERT_TRUE(set.Parse("t.html",
                        "<link href=\"/static/a.css?v={{ assetV(\"/static/a.css\") }}\">"
                        "{% if broken %}\n{{ assetV() }}{% endif %}")
                  .has_value());
  ASSERT_TRUE(set.Link().has_value());
  std::string out;
  ASSERT_TRUE(set.Render("t.html", nlohmann::json::object(), &out).has_value());
  EXPECT_EQ(out, "<link href=\"/static/a.css?v=1a2b\">");
  // The function's own message gets the file and line of the call in front.
  EXPECT_EQ(set.Render("t.html", {{"broken", true}}, &out).error().message(),
            "t.html:2: assetV: expects one path");

  // Added functions belong to one set, so a fresh one does not know the name.
  TemplateSet later;
  EXPECT_EQ(testing::CompileError(&later, {{"t.html", "{{ assetV(\"x\") }}"}}),
            "t.html:1: unknown function \"assetV\"");
}

}  // namespace
}  // namespace lv::tmpl
