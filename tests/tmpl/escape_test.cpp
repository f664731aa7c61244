// Contextual escaping: hostile values in every HTML context.
#include <gtest/gtest.h>

#include "tmpl/tmpl_test_util.h"

namespace lv::tmpl {
namespace {

using testing::Render;

// The values shared by all cases, built on the first call and returned by reference. Each key is
// used as a variable name in the templates. The name "nothing" is deliberately absent, as one
// script case renders a missing value. The list entry becomes a JSON array because its elements
// are not key and value pairs.
const nlohmann::json& Hostile() {
  static const nlohmann::json data = {
      {"x", "<script>alert(1)</script>"},
      {"q", "\" onmouseover=\"alert(1)"},
      {"sq", "' onfocus='x"},
      {"amp", "a&b"},
      {"js", "javascript:alert(1)"},
      {"js2", " JaVaScRiPt:alert(1)"},
      {"js3", "java\tscript:alert(1)"},
      {"js4", "\x01javascript:alert(1)"},
      {"vb", "vbscript:msgbox(1)"},
      {"dimg", "data:image/png;base64,iVBO"},
      {"dsvg", "data:image/svg+xml,<svg onload=alert(1)>"},
      {"dhtml", "data:text/html,<script>alert(1)</script>"},
      {"url", "https://例子.cn/a b?q=1&r='x'"},
      {"rel", "/posts/1?page=2#c"},
      {"pct", "/a%20b/100%"},
      {"seg", "a/b?c=d&e f"},
      {"end", "</script><script>alert(1)</script>"},
      {"ls", "a\u2028b\u2029c"},
      {"html", "<b>粗</b>"},
      {"css_bad", "red;background:url(x)"},
      {"css_end", "</style><script>"},
      {"css_expr", "expression(alert(1))"},
      {"color", "#fff"},
      {"rgb", "rgb(1, 2, 3)"},
      {"font", "微软雅黑, sans-serif"},
      {"num", 7},
      {"neg", -1},
      {"list", {1, "</script>", "\u2028"}},
      {"micros", "2025-01-01T10:00:00.123456+08:00"},
      {"nanos", "2025-01-01T10:00:00.000000009Z"},
      {"millis", "2025-01-01T10:00:00.12+08:00"},
      {"whole", "2025-01-01T10:00:00+08:00"},
      {"day", "2025-01-01"},
      {"notime", "1.23456 \"x\""},
      {"tworuns", "10:00:00.1234 / 11:00:00.98765"},
  };
  return data;
}

// A template source and the exact output expected from it. Both are string literals, so the
// pointers stay valid for the whole run.
struct Case {
  const char* source;
  const char* want;
};

// Has no state of its own. It ties the single test body below to the groups of cases, one group
// for each kind of context.
class EscapeCase : public ::testing::TestWithParam<Case> {};

// A template that fails to compile or render yields a text starting with ERROR:, so it fails this
// comparison too. The source is printed because the case itself has no readable form.
TEST_P(EscapeCase, Escapes) {
  EXPECT_EQ(Render(GetParam().source, Hostile()), GetParam().want) << GetParam().source;
}

// In text and quoted attributes, markup characters become entities. The safeHTML mark lets a value
// through unchanged in a div or a title attribute, but not inside textarea or title elements,
// which hold text only. Filtering a marked value drops the mark: the first three characters of the
// html value are <b>, and they come out escaped. The result of json() is escaped like any other
// text here.
INSTANTIATE_TEST_SUITE_P(
    Html, EscapeCase,
    ::testing::Values(
        Case{"<p>{{ x }}</p>", "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>"},
        Case{"<a title=\"{{ q }}\">", "<a title=\"&#34; onmouseover=&#34;alert(1)\">"},
        Case{"<a title='{{ sq }}' data-x=\"{{ amp }}\">",
             "<a title='&#39; onfocus=&#39;x' data-x=\"a&amp;b\">"},
        Case{"<textarea>{{ end }}</textarea><title>{{ html | safeHTML }}</title>",
             "<textarea>&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;</textarea>"
             "<title>&lt;b&gt;粗&lt;/b&gt;</title>"},
        Case{"<div>{{ html | safeHTML }}</div><i title=\"{{ html | safeHTML }}\"></i>",
             "<div><b>粗</b></div><i title=\"<b>粗</b>\"></i>"},
        Case{"<div>{{ html | safeHTML | substr(0, 3) }}</div>", "<div>&lt;b&gt;</div>"},
        Case{"<!DOCTYPE html><!-- c --><p>{{ amp }}</p>",
             "<!DOCTYPE html><!-- c --><p>a&amp;b</p>"},
        Case{"<p>{{ json(list) }}</p>", "<p>[1,&#34;&lt;/script&gt;&#34;,&#34;\u2028&#34;]</p>"}));

// The treatment depends on what precedes the value. At the start of the URL, a script scheme is
// replaced even with capitals, a leading space, a tab or a control character, while a PNG data URL
// passes. After /tags/ the slash and question mark stay, but after ?q= they become %2F and %3F.
// Later in a URL a colon becomes %3A, so no scheme can form. An existing %20 is kept and a lone %
// becomes %25. When branches end in different states, as /a and /b? do, the stricter query
// encoding applies to both.
INSTANTIATE_TEST_SUITE_P(
    Url, EscapeCase,
    ::testing::Values(
        Case{"<a href=\"{{ js }}\">", "<a href=\"about:invalid#lv-blocked\">"},
        Case{"<a href=\"{{ js2 }}\"><a href='{{ js3 }}'><a href=\"{{ js4 }}\">",
             "<a href=\"about:invalid#lv-blocked\"><a href='about:invalid#lv-blocked'>"
             "<a href=\"about:invalid#lv-blocked\">"},
        Case{"<a href=\"{{ vb }}\"><img src=\"{{ dhtml }}\"><img src=\"{{ dsvg }}\">",
             "<a href=\"about:invalid#lv-blocked\"><img src=\"about:invalid#lv-blocked\">"
             "<img src=\"about:invalid#lv-blocked\">"},
        Case{
            "<form action=\"{{ js }}\"><button formaction=\"{{ js }}\"><div data-url=\"{{ js }}\">",
            "<form action=\"about:invalid#lv-blocked\"><button "
            "formaction=\"about:invalid#lv-blocked\">"
            "<div data-url=\"about:invalid#lv-blocked\">"},
        Case{"<img src=\"{{ dimg }}\"><a href=\" {{ rel }}\">",
             "<img src=\"data:image/png;base64,iVBO\"><a href=\" /posts/1?page=2#c\">"},
        Case{"<a href=\"{{ url }}\">",
             "<a href=\"https://%E4%BE%8B%E5%AD%90.cn/a%20b?q=1&amp;r=&#39;x&#39;\">"},
        Case{"<a href=\"{{ pct }}\">", "<a href=\"/a%20b/100%25\">"},
        Case{"<a href=\"/tags/{{ seg }}\">", "<a href=\"/tags/a/b?c=d&amp;e%20f\">"},
        Case{"<a href=\"/search?q={{ seg }}&amp;p={{ num }}\">",
             "<a href=\"/search?q=a%2Fb%3Fc%3Dd%26e%20f&amp;p=7\">"},
        Case{"<a href=\"x{{ js }}\"><a href=\"{{ rel }}{{ js }}\">",
             "<a href=\"xjavascript%3Aalert(1)\"><a "
             "href=\"/posts/1?page=2#cjavascript%3Aalert(1)\">"},
        Case{"<a href=\"{{ x | safeHTML }}\">", "<a href=\"<script>alert(1)</script>\">"},
        Case{"<a href=\"{% if num %}/a{% else %}/b?{% endif %}{{ seg }}\">",
             "<a href=\"/aa%2Fb%3Fc%3Dd%26e%20f\">"}));

INSTANTIATE_TEST_SUITE_P(
    Script, EscapeCase,
    ::testing::Values(
        Case{"<script>var s = {{ x }};</script>",
             "<script>var s = \"\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\";</script>"},
        Case{
            "<script>var s = {{ end }};</script>",
            "<script>var s = "
            "\"\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\";</script>"},
        Case{"<script>var s = \"{{ q }}\", t = '{{ sq }}', u = `{{ x }}`;</script>",
             "<script>var s = \"\\u0022 onmouseover=\\u0022alert(1)\", t = '\\u0027 "
             "onfocus=\\u0027x', "
             "u = `\\u003cscript\\u003ealert(1)\\u003c/script\\u003e`;</script>"},
        Case{"<script>var n = {{ num }}, m = 1-{{ neg }}, z = {{ nothing }};</script>",
             "<script>var n = 7, m = 1- -1, z = null;</script>"},
        Case{"<script>var d = {{ json(list) }}, e = {{ list }};</script>",
             "<script>var d = [1,\"\\u003c/script\\u003e\",\"\\u2028\"], "
             "e = [1,\"\\u003c/script\\u003e\",\"\\u2028\"];</script>"},
        Case{"<script>var s = {{ ls }}, t = '{{ ls }}';</script>",
             "<script>var s = \"a\\u2028b\\u2029c\", t = 'a\\u2028b\\u2029c';</script>"},
        Case{"<script>var h = {{ html | safeHTML }};</script>",
             "<script>var h = \"\\u003cb\\u003e粗\\u003c/b\\u003e\";</script>"},
        // A quote inside a regex, a division or a comment does not start a string.
        Case{"<script>var r = /a\"b/g; var s = {{ num }};</script>",
             "<script>var r = /a\"b/g; var s = 7;</script>"},
        Case{"<script>var a = 4 / 2; var s = \"{{ q }}\";</script>",
             "<script>var a = 4 / 2; var s = \"\\u0022 onmouseover=\\u0022alert(1)\";</script>"},
        Case{"<script>// it's\n/* \"x */ var s = {{ num }};</script><p>{{ amp }}</p>",
             "<script>// it's\n/* \"x */ var s = 7;</script><p>a&amp;b</p>"}));

INSTANTIATE_TEST_SUITE_P(
    EventAttributes, EscapeCase,
    ::testing::Values(
        Case{"<button onclick=\"f({{ q }})\">",
             "<button onclick=\"f(&#34;\\u0022 onmouseover=\\u0022alert(1)&#34;)\">"},
        Case{"<button onclick=\"f('{{ sq }}')\">",
             "<button onclick=\"f('\\u0027 onfocus=\\u0027x')\">"},
        Case{"<button onclick=\"f(&quot;{{ x }}&quot;)\">",
             "<button "
             "onclick=\"f(&quot;\\u003cscript\\u003ealert(1)\\u003c/script\\u003e&quot;)\">"},
        Case{"<button onclick=\"f({{ list }})\">",
             "<button onclick=\"f([1,&#34;\\u003c/script\\u003e&#34;,&#34;\\u2028&#34;])\">"}));

// A value is either written whole or replaced whole by lv-blocked; nothing is trimmed. Colours,
// rgb() and font lists with non-ASCII names pass. A semicolon with a further declaration, a
// closing style tag and expression() do not. The same holds in style attributes, where 7 before
// the template's own percent sign gives 7%, and safeHTML does not exempt a value.
INSTANTIATE_TEST_SUITE_P(
    Style, EscapeCase,
    ::testing::Values(
        Case{"<style>p { color: {{ color }}; background: {{ rgb }}; font-family: {{ font }} "
             "}</style>",
             "<style>p { color: #fff; background: rgb(1, 2, 3); font-family: 微软雅黑, sans-serif "
             "}</style>"},
        Case{"<style>p { color: {{ css_bad }}; } a { color: {{ css_end }}; b: {{ css_expr }} "
             "}</style>",
             "<style>p { color: lv-blocked; } a { color: lv-blocked; b: lv-blocked }</style>"},
        Case{"<p style=\"color: {{ css_bad }}; width: {{ num }}%\">",
             "<p style=\"color: lv-blocked; width: 7%\">"},
        Case{"<p style=\"color: {{ html | safeHTML }}\">", "<p style=\"color: lv-blocked\">"}));

// HTML date and time strings allow at most three digits of a second's
// fraction; page data carries the database's six.
INSTANTIATE_TEST_SUITE_P(
    DateTimeAttributes, EscapeCase,
    ::testing::Values(
        Case{"<time datetime=\"{{ micros }}\">{{ micros }}</time>",
             "<time datetime=\"2025-01-01T10:00:00.123+08:00\">"
             "2025-01-01T10:00:00.123456+08:00</time>"},
        Case{"<del datetime='{{ nanos }}'></del><ins datetime=\"{{ millis }}\"></ins>",
             "<del datetime='2025-01-01T10:00:00.000Z'></del>"
             "<ins datetime=\"2025-01-01T10:00:00.12+08:00\"></ins>"},
        Case{"<time datetime=\"{{ whole }}\"></time><time datetime=\"{{ day }}\"></time>",
             "<time datetime=\"2025-01-01T10:00:00+08:00\"></time>"
             "<time datetime=\"2025-01-01\"></time>"},
        Case{"<time datetime=\"{{ notime }}\"></time><time datetime=\"{{ q }}\"></time>",
             "<time datetime=\"1.23456 &#34;x&#34;\"></time>"
             "<time datetime=\"&#34; onmouseover=&#34;alert(1)\"></time>"},
        Case{"<time datetime=\"{{ tworuns }}\"></time>",
             "<time datetime=\"10:00:00.123 / 11:00:00.987\"></time>"},
        // Only the attribute itself: data-datetime is any other data value.
        Case{"<i data-datetime=\"{{ micros }}\"></i>",
             "<i data-datetime=\"2025-01-01T10:00:00.123456+08:00\"></i>"}));

}  // namespace
}  // namespace lv::tmpl
