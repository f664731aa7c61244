// Rendering of each construct of the template language, and runtime errors.
#include <gtest/gtest.h>

#include "tmpl/tmpl_test_util.h"

namespace lv::tmpl {
namespace {

using testing::Render;

// The data behind all RenderCase suites, built on the first call and shared afterwards, so a
// changed value can break expectations in several suites at once. The default nlohmann object
// keeps its keys sorted, which is why looping over "m" gives a before b although the literal lists
// b first. "big" is the largest unsigned 64-bit integer, and the entries of "truthy" line up one
// by one with the T/F string in the Operators suite.
const nlohmann::json& Data() {
  static const nlohmann::json data = R"({
    "SiteName": "青岚", "n": 5, "zero": 0, "neg": -3, "f": 1.5,
    "big": 18446744073709551615, "t": true, "empty": "", "nil": null,
    "xs": [1, 2, 3], "none": [], "words": ["a", "b"], "m": {"b": 2, "a": 1},
    "post": {"Title": "你好", "Author": {"Name": "阿明"}},
    "truthy": [0, 1, "", "x", [], [0], {}, {"a": 1}, null, false, true, 0.0]
  })"_json;
  return data;
}

struct Case {
  const char* source;
  // Exact output expected, or "ERROR: " followed by the message when the source must fail.
  const char* want;
};

// Carries no state; it lets several suites feed the single test body below. Each instantiation
// needs its own prefix, such as Lookups.
class RenderCase : public ::testing::TestWithParam<Case> {};

TEST_P(RenderCase, Renders) {
  // Render compiles the source as t.html in a new TemplateSet, so a case cannot see templates from
  // another. Compile, link and render errors all come back as text, which lets one comparison
  // cover success and failure. The source is streamed because it identifies the failing case.
  EXPECT_EQ(Render(GetParam().source, Data()), GetParam().want) << GetParam().source;
}

// Failed lookups print nothing instead of raising an error: xs[3], xs[-1] and xs["0"] vanish,
// leaving "13" from xs[0] and xs[2]. The same holds for a path through a missing key, null, a
// number or a text.
INSTANTIATE_TEST_SUITE_P(
    Lookups, RenderCase,
    ::testing::Values(
        Case{"{{ SiteName }}", "青岚"},
        Case{"{{ post.Title }}|{{ post[\"Title\"] }}|{{ post.Author.Name }}", "你好|你好|阿明"},
        Case{"{{ xs[0] }}{{ xs[2] }}{{ xs[3] }}{{ xs[-1] }}{{ xs[\"0\"] }}", "13"},
        Case{"[{{ missing }}{{ missing.deep.er }}{{ nil.x }}{{ n.x }}{{ post.Title.x }}]", "[]"},
        Case{"{{ 'x' }}{{ 42 }}{{ 1.5 }}{{ true }}{{ false }}{{ null }}", "x421.5truefalse"},
        Case{"{{ \"a\\tb\" }}", "a\tb"}));

// Several cases pin precedence. + binds tighter than ~, so "a" ~ 1 + 2 gives a3, and a filter
// binds tighter still, so len sees only "你好" and the result is a2. Division of two integers
// truncates (7 / 2 is 3), while one float operand gives 3.5. "and" and "or" yield an operand, not
// a boolean: zero and "yes" prints 0. substr counts characters, not bytes.
INSTANTIATE_TEST_SUITE_P(
    Operators, RenderCase,
    ::testing::Values(
        Case{"{{ 1 + 2 * 3 }}|{{ (1 + 2) * 3 }}|{{ 7 / 2 }}|{{ 7 % 3 }}|{{ -n }}|{{ - -n }}",
             "7|9|3|1|-5|5"},
        Case{"{{ 1.5 * 2 }}|{{ 7 / 2.0 }}|{{ f + 1 }}", "3|3.5|2.5"},
        Case{"{{ big }}|{{ big - 1 }}|{{ 0 - 9223372036854775807 - 1 }}",
             "18446744073709551615|18446744073709551614|-9223372036854775808"},
        Case{"{{ \"n=\" ~ n ~ \",\" ~ f ~ nil ~ t }}|{{ \"a\" ~ 1 + 2 }}", "n=5,1.5true|a3"},
        Case{"{{ 1 < 2 }} {{ 2 <= 1 }} {{ \"a\" < \"b\" }} {{ n >= 5 }} {{ f > 1 }} {{ big > n }}",
             "true false true true true true"},
        Case{"{{ n == 5 }} {{ n == 5.0 }} {{ n != 5 }} {{ 1 == \"1\" }} {{ nil == null }} {{ xs == "
             "xs }}",
             "true true false false true true"},
        Case{"{{ 2 in xs }} {{ 9 in xs }} {{ \"a\" in m }} {{ \"z\" not in m }} {{ \"岚\" in "
             "SiteName }} "
             "{{ 1 in nil }}",
             "true false true true true false"},
        Case{"{{ empty or \"默认\" }}|{{ n and \"yes\" }}|{{ zero and \"yes\" }}|{{ not n }}|{{ "
             "not empty }}",
             "默认|yes|0|false|true"},
        Case{"{{ not 1 == 2 }}|{{ t and not nil }}|{{ zero or nil or \"c\" }}", "true|true|c"},
        Case{"{% for v in truthy %}{% if v %}T{% else %}F{% endif %}{% endfor %}", "FTFTFTFTFFTF"},
        Case{"{{ n | str }}|{{ 12345 | formatCount }}|{{ \"你好世界\" | substr(1, 2) }}|{{ n | "
             "add(1) | add(2) }}",
             "5|1.2万|好世|8"},
        Case{"{{ \"a\" ~ \"你好\" | len }}", "a2"}));

// The set cases fix scoping. A set inside a loop body lasts for that pass only: c starts each pass
// at 0, printing 1, 2, 3, and is still 0 after the loop, hence "1230". A set inside an if remains
// visible after it. In nested loops, loop means the innermost one and the outer value returns when
// the inner loop ends.
INSTANTIATE_TEST_SUITE_P(
    Statements, RenderCase,
    ::testing::Values(
        Case{"{% if zero %}a{% elif neg < 0 %}b{% else %}c{% endif %}", "b"},
        Case{"{% if zero %}a{% elif nil %}b{% else %}c{% endif %}{% if t %}d{% endif %}{% if nil "
             "%}e{% endif %}",
             "cd"},
        Case{"{% for x in xs %}{{ loop.index }}:{{ x }}{% if not loop.last %},{% endif %}{% endfor "
             "%}",
             "1:1,2:2,3:3"},
        Case{"{% for w in words %}{{ loop.index0 }}{{ loop.first }}{{ loop.last }}{{ loop.length "
             "}} {% endfor %}",
             "0truefalse2 1falsetrue2 "},
        Case{"{% for k, v in m %}{{ k }}={{ v }};{% endfor %}|{% for k in m %}{{ k }}{% endfor %}",
             "a=1;b=2;|ab"},
        Case{"{% for i, w in words %}{{ i }}{{ w }}{% endfor %}", "0a1b"},
        Case{"{% for x in none %}x{% else %}空{% endfor %}{% for x in nil %}x{% else %}无{% endfor "
             "%}"
             "{% for x in missing %}{% else %}缺{% endfor %}{% for x in m %}{{ x }}{% else %}no{% "
             "endfor %}",
             "空无缺ab"},
        Case{"{% for a in words %}{% for b in xs %}{{ loop.index }}{% endfor %}{{ loop.index }}{% "
             "endfor %}",
             "12311232"},
        Case{"{% set x = n * 2 %}{{ x }}{% set x = x + 1 %}{{ x }}", "1011"},
        Case{"{% set c = 0 %}{% for x in xs %}{% set c = c + x %}{{ c }}{% endfor %}{{ c }}",
             "1230"},
        Case{"{% set SiteName = \"别名\" %}{{ SiteName }}", "别名"},
        Case{"{% if t %}{% set y = 1 %}{% endif %}{{ y }}", "1"},
        Case{"{% for x in xs %}{% if loop.first %}{% set first = x %}{% endif %}{{ first }}{% "
             "endfor %}",
             "1"}));

// A dash strips all whitespace on its side of the tag, newlines included; without it the text is
// kept as written. In the list case each item keeps the newline and indent before <li>, but loses
// those before endfor.
INSTANTIATE_TEST_SUITE_P(
    Whitespace, RenderCase,
    ::testing::Values(Case{"a  {{- n -}}  b|a {{ n }} b", "a5b|a 5 b"},
                      Case{"<ul>\n  {%- for x in xs %}\n  <li>{{ x }}</li>\n  {%- endfor %}\n</ul>",
                           "<ul>\n  <li>1</li>\n  <li>2</li>\n  <li>3</li>\n</ul>"},
                      Case{"a {#- note -#} b{# {{ x }} #}c\n{#\nmultiline\n#}d", "abc\nd"},
                      Case{"{% if t -%}\n\n  x  \n\n{%- endif %}", "x"}));

// Errors while rendering name the file and line of the failing expression.
INSTANTIATE_TEST_SUITE_P(
    RuntimeErrors, RenderCase,
    ::testing::Values(
        Case{"a\n{{ substr(\"abc\", -1, 2) }}", "ERROR: t.html:2: substr: negative start -1"},
        Case{"{{ substr(\"abc\", 1, -1) }}", "ERROR: t.html:1: substr: negative length -1"},
        Case{"{{ \"a\" < 1 }}", "ERROR: t.html:1: cannot compare text with number"},
        Case{"{{ n / zero }}", "ERROR: t.html:1: division by zero"},
        Case{"{{ \"a\" + \"b\" }}", "ERROR: t.html:1: + adds numbers; join texts with ~"},
        Case{"{{ xs * 2 }}", "ERROR: t.html:1: cannot apply * to list and number"},
        Case{"\n\n{% for x in n %}{% endfor %}", "ERROR: t.html:3: cannot loop over number"},
        Case{"{{ big + big }}|{{ -big - 2 }}", "ERROR: t.html:1: integer overflow"},
        Case{"{{ 1 in n }}", "ERROR: t.html:1: cannot look in number"},
        Case{"{{ -n | str }}", "ERROR: t.html:1: cannot negate text"},
        Case{"{{ add(\"1\", 2) }}", "ERROR: t.html:1: add: expects an integer, got text"},
        Case{"{% define \"r\" %}{% include \"r\" %}{% enddefine %}{% include \"r\" %}",
             "ERROR: t.html:1: templates nested deeper than 32 (a recursive include?)"}));

// Render appends to the string and does not roll back on failure: "a" is already written when
// substr fails, and "b" is never reached. A caller that wants all or nothing must drop the partial
// text itself.
TEST(RenderTest, FailedRenderLeavesPartialOutputAndAppends) {
  TemplateSet set;
  // The negative start passes parsing and linking; it is rejected only when the call is evaluated.
  ASSERT_TRUE(set.Parse("t.html", "a{{ substr(\"x\", -1, 1) }}b").has_value());
  ASSERT_TRUE(set.Link().has_value());
  std::string out = "before|";
  auto r = set.Render("t.html", Data(), &out);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(out, "before|a");
  EXPECT_EQ(set.Render("nope.html", Data(), &out).error().message(),
            "template \"nope.html\" not found");
}

TEST(RenderTest, LimitsStopRunawayTemplates) {
  TemplateSet set;
  set.SetLimits(RenderLimits{.max_depth = 8, .max_steps = 1000, .max_output = 64});
  // Seven nested loops over three items make 3^7 = 2187 innermost passes, beyond 1000 steps.
  // Nothing is printed, so the output limit cannot be what stops it.
  ASSERT_TRUE(set.Parse("loops.html",
                        "{% for a in xs %}{% for b in xs %}{% for c in xs %}"
                        "{% for d in xs %}{% for e in xs %}{% for f in xs %}{% for g in xs %}"
                        "{% endfor %}{% endfor %}{% endfor %}{% endfor %}{% endfor %}"
                        "{% endfor %}{% endfor %}")
                  .has_value());
  // Nine passes of ten bytes would print 90; the seventh crosses 64.
  ASSERT_TRUE(
      set.Parse("big.html", "{% for a in xs %}{% for b in xs %}0123456789{% endfor %}{% endfor %}")
          .has_value());
  ASSERT_TRUE(set.Parse("concat.html",
                        "{% set s = \"0123456789\" %}{% set s = s ~ s ~ s ~ s %}\n"
                        "{% set s = s ~ s %}")
                  .has_value());
  ASSERT_TRUE(set.Link().has_value());
  auto error_of = [&set](std::string_view name) {
    std::string out;
    auto r = set.Render(name, Data(), &out);
    // error() is read only on failure, so a limit that does not trigger shows up as a plain text
    // mismatch.
    return r ? std::string("no error") : r.error().message();
  };
  EXPECT_EQ(error_of("loops.html"), "loops.html:1: render took more than 1000 steps");
  EXPECT_EQ(error_of("big.html"), "big.html:1: output larger than 64 bytes");
  EXPECT_EQ(error_of("concat.html"), "concat.html:2: text longer than 64 bytes");
}

}  // namespace
}  // namespace lv::tmpl

namespace lv::tmpl {
namespace {

// Shared values come from the base object; the request's own data wins.
TEST(RenderTest, BaseValuesFillKeysTheDataLacks) {
  TemplateSet set;
  ASSERT_TRUE(set.Parse("t.html", "{{ Title }}|{% for p in Posts %}{{ p }},{% endfor %}|{{ N }}")
                  .has_value());
  ASSERT_TRUE(set.Link().has_value());
  // nlohmann turns a braced list of pairs with text keys into an object, and {1, 2} into an array.
  const nlohmann::json base = {{"Title", "cached"}, {"Posts", {1, 2}}};
  std::string out;
  ASSERT_TRUE(set.Render("t.html", {{"Title", "own"}}, &out, &base).has_value());
  // Title is in both objects and the data wins, Posts is found only in the base, and N is in
  // neither, so it prints nothing.
  EXPECT_EQ(out, "own|1,2,|");
}

}  // namespace
}  // namespace lv::tmpl
