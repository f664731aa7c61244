// Compile errors name the file and line, for syntax and for outputs in
// places no escaping makes safe.
#include <gtest/gtest.h>

#include <string>

#include "tmpl/tmpl_test_util.h"

namespace lv::tmpl {
namespace {

using testing::CompileError;

// One template source and the exact message its compilation must give. The comparison covers the
// whole string, so rewording a message, or reporting it from another line, breaks the case that
// holds it.
struct Case {
  // Owned rather than a plain pointer, because two of the syntax cases build their source by
  // concatenation and the temporary result would not outlive the initializer.
  std::string source;
  const char* want;
};

class CompileErrorCase : public ::testing::TestWithParam<Case> {};

// Compiles one source through the test helper. The reported file name is t.html in each of these
// cases, and the source is printed on failure because the generated test names carry only an
// index.
TEST_P(CompileErrorCase, Fails) {
  EXPECT_EQ(CompileError(GetParam().source), GetParam().want) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, CompileErrorCase,
    ::testing::Values(
        Case{"a\n\n{{ fmtCount(1) }}", "t.html:3: unknown function \"fmtCount\""},
        Case{"{{ substr(1) }}", "t.html:1: function \"substr\" takes 3 arguments, got 1"},
        Case{"{{ n | formatCount(2) }}",
             "t.html:1: function \"formatCount\" takes 1 argument, got 2"},
        Case{"x\n{% if a %}\n", "t.html:2: {% if %} is never closed"},
        Case{"{% for x in xs %}{% endif %}", "t.html:1: unexpected {% endif %}"},
        Case{"{% frobnicate %}", "t.html:1: unknown tag \"frobnicate\""},
        Case{"{{ loop.index }}", "t.html:1: loop is only defined inside {% for %}"},
        Case{"{% for x in xs %}{{ loop.size }}{% endfor %}",
             "t.html:1: unknown loop attribute \"size\""},
        Case{"{{ x", "t.html:1: unclosed {{"}, Case{"\n{# x", "t.html:2: unclosed comment {#"},
        Case{"{{ 'abc }}", "t.html:1: unterminated text literal"},
        Case{"{{ a b }}", "t.html:1: unexpected \"b\""},
        Case{"{{ a\n+ }}", "t.html:2: expected a value, found end of tag"},
        Case{"{{ a.1 }}", "t.html:1: expected a name after \".\", found a number"},
        Case{"{{ a @ b }}", "t.html:1: unexpected character '@'"},
        Case{"{{ 99999999999999999999 }}", "t.html:1: number too large"},
        Case{"{% set loop = 1 %}", "t.html:1: {% set %} needs a name, found \"loop\""},
        Case{"{% if a %}{% else %}{% elif b %}{% endif %}", "t.html:1: unexpected {% elif %}"},
        Case{"{{ " + std::string(100, '(') + "1" + std::string(100, ')') + " }}",
             "t.html:1: expression nested too deeply"},
        Case{"{{ 1" + std::string(200, '+') + " }}", "t.html:1: expected a value, found \"+\""},
        Case{"{{ super() }}", "t.html:1: super() outside a {% block %}"},
        Case{"{{ 1 + super() }}",
             "t.html:1: super() must stand alone, as {{ super() }}, inside a {% block %}"},
        Case{"<p>{% extends \"b\" %}", "t.html:1: {% extends %} must be the first tag of the file"},
        Case{"{% extends \"b\" %}\n<p>x</p>",
             "t.html:2: a template that extends another may hold only set, block and define "
             "outside its blocks"},
        Case{"{% block a %}{% endblock %}\n{% block a %}{% endblock %}",
             "t.html:2: block \"a\" is defined twice"},
        Case{"{% block a %}{% endblock b %}", "t.html:1: {% endblock b %} closes block \"a\""},
        Case{"{% for x in xs %}{% define \"d\" %}{% enddefine %}{% endfor %}",
             "t.html:1: {% define %} must stand at the top level of the file"},
        Case{"{% include \"nope\" %}", "t.html:1: unknown template \"nope\""},
        Case{"{% extends \"nope\" %}", "t.html:1: unknown template \"nope\""}));

// The compiler follows the HTML, URL and script state through the literal text, so these fail
// before there is any data. Attribute values are decoded first: JavaScript&#58; counts as a
// javascript: scheme, whatever its case. An if without an else has an implied empty branch, so
// opening href=" inside it leaves one path at the start of a URL and the other in HTML text. A
// loop body must end where it began, since it may run again: one output in an empty href moves
// from the start of a URL to inside it, where other escaping applies.
INSTANTIATE_TEST_SUITE_P(
    Context, CompileErrorCase,
    ::testing::Values(
        Case{"<{{ x }}>", "t.html:1: cannot insert a value in a tag name"},
        Case{"</{{ x }}>", "t.html:1: cannot insert a value in a tag name"},
        Case{"<div {{ x }}>", "t.html:1: cannot insert a value in an attribute name"},
        Case{"<div data-{{ x }}=\"1\">", "t.html:1: cannot insert a value in an attribute name"},
        Case{
            "<div class={{ x }}>",
            "t.html:1: cannot insert a value as an unquoted attribute value (quote the attribute)"},
        Case{
            "<div class=a{{ x }}>",
            "t.html:1: cannot insert a value in an unquoted attribute value (quote the attribute)"},
        Case{"<!-- {{ x }} -->", "t.html:1: cannot insert a value inside an HTML comment"},
        Case{"<!DOCTYPE {{ x }}>", "t.html:1: cannot insert a value inside an HTML comment"},
        Case{"<img srcset=\"{{ x }}\"><iframe srcdoc=\"{{ x }}\">",
             "t.html:1: cannot insert a value in a srcset or srcdoc attribute"},
        Case{"<iframe>{{ x }}</iframe>", "t.html:1: cannot insert a value inside <iframe>"},
        Case{"<textarea></textarea{{ x }}>",
             "t.html:1: cannot insert a value inside what may be a closing tag"},
        Case{"<script>\n// {{ x }}\n</script>",
             "t.html:2: cannot insert a value inside a JavaScript comment"},
        Case{"<script>var r = /{{ x }}/;</script>",
             "t.html:1: cannot insert a value where a JavaScript regular expression may start"},
        Case{"<script>var r = /a{{ x }}/;</script>",
             "t.html:1: cannot insert a value inside a JavaScript regular expression"},
        Case{"<script>`${a}{{ x }}`</script>",
             "t.html:1: cannot insert a value after ${ in a JavaScript template literal"},
        Case{"<a href=\"javascript:{{ x }}\">",
             "t.html:1: cannot insert a value in a URL whose scheme is not http, https or mailto"},
        Case{"<a href=\"JavaScript&#58;{{ x }}\">",
             "t.html:1: cannot insert a value in a URL whose scheme is not http, https or mailto"},
        Case{"<a href=\"{{ x }}:alert(1)\">",
             "t.html:1: a ':' after an inserted value at the start of a URL would let the value "
             "choose the URL scheme"},
        Case{"\n<div", "t.html:2: template ends inside an HTML tag"},
        Case{"<div title=\"{{ x }}", "t.html:1: template ends inside an attribute value"},
        Case{"<script>", "t.html:1: template ends inside <script>"},
        Case{"{% define \"d\" %}<b{% enddefine %}",
             "t.html:1: define \"d\" ends inside an HTML tag"},
        Case{"{% block a %}\n<div {% endblock %}", "t.html:2: block \"a\" ends inside an HTML tag"},
        Case{"<a href=\"{% block a %}{% endblock %}\">",
             "t.html:1: {% block %} must stand in HTML text, not in the start of a URL"},
        Case{"<p title=\"{% include \"x\" %}\">",
             "t.html:1: {% include %} must stand in HTML text, not in an attribute value"},
        Case{"<script>{% include \"x\" %}</script>",
             "t.html:1: {% include %} must stand in HTML text, not in <script>"},
        Case{"{% if a %}<a href=\"{% endif %}\">",
             "t.html:1: the branches of {% if %} end in different HTML contexts (the start of a "
             "URL and HTML text)"},
        Case{"<textarea>{% if a %}</textarea>{% endif %}",
             "t.html:1: the branches of {% if %} end in different HTML contexts (HTML text and a "
             "<textarea>, "
             "<title> or raw text element)"},
        Case{"<script>{% if a %}'{% endif %}</script>",
             "t.html:1: the branches of {% if %} end in different HTML contexts (a JavaScript "
             "string and <script>)"},
        Case{"{% for x in xs %}<b{% endfor %}",
             "t.html:1: the body of {% for %} must end in the HTML context it starts in (HTML "
             "text), not in an HTML tag"},
        Case{"<a href=\"{% for x in xs %}{{ x }}{% endfor %}\">",
             "t.html:1: the body of {% for %} must end in the HTML context it starts in (the start "
             "of a URL), not in a "
             "URL"}));

// Template files and defines share one set of names, and a name can be taken once. The steps below
// build on each other, as each uses the set the earlier ones left behind.
TEST(CompileErrorTest, NamesAreUniqueAndParseFollowsNoLink) {
  TemplateSet set;
  // Registers two names at once, the file a.html and the define part, which the next two calls
  // collide with.
  ASSERT_TRUE(set.Parse("a.html", "{% define \"part\" %}x{% enddefine %}").has_value());
  // The name alone causes the failure: an empty source would otherwise have nothing in it to
  // reject.
  EXPECT_EQ(set.Parse("a.html", "").error().message(),
            "a.html: template \"a.html\" is already defined");
  // The file name b.html is new here, but the define inside it repeats one from a.html, and that
  // is enough to reject the whole file. The message names the file being parsed, not the one that
  // holds the first definition.
  EXPECT_EQ(set.Parse("b.html", "{% define \"part\" %}{% enddefine %}").error().message(),
            "b.html: template \"part\" is already defined");
  // A file's own name is already taken while its defines are read, so a define cannot reuse it.
  EXPECT_EQ(set.Parse("c.html", "{% define \"c.html\" %}{% enddefine %}").error().message(),
            "c.html: template \"c.html\" is already defined");
  EXPECT_FALSE(set.Has("b.html"));  // a failed Parse adds nothing
  // Linking succeeds with a.html alone, which also shows that the three rejected calls left
  // nothing behind that could upset it.
  ASSERT_TRUE(set.Link().has_value());
  // Linking closes the set. The name d.html is unused and its source is empty, so the linked state
  // is the only reason left to refuse it.
  EXPECT_EQ(set.Parse("d.html", "").error().message(),
            "d.html: the template set is already linked");
}

TEST(CompileErrorTest, ExtendsCycle) {
  TemplateSet set;
  EXPECT_EQ(testing::CompileError(&set, {{"a.html", "{% extends \"b.html\" %}"},
                                         {"b.html", "\n{% extends \"a.html\" %}"}}),
            "b.html:2: {% extends %} cycle through \"a.html\"");
}

}  // namespace
}  // namespace lv::tmpl
