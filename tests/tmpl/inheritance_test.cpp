// Layouts (extends, block, super), include and define across files.
#include <gtest/gtest.h>

#include "tmpl/tmpl_test_util.h"

namespace lv::tmpl {
namespace {

using testing::RenderFiles;

// A three-level chain, leaf.html over section.html over base.html, plus page.html directly on the
// base. The defines in partials.html are reached by name from files that do not mention it. The
// item define has no loop of its own, so page.html copies loop.index into loop_index for it, and
// its leaked variable is there to show up between the brackets of page.html if a set escaped the
// include.
const testing::Files& Site() {
  static const testing::Files files = {
      {"base.html",
       "<title>{{ Title or SiteName }}</title>"
       "{% block header %}<h1>{{ SiteName }}</h1>{% endblock %}"
       "<main>{% block content %}默认{% endblock %}</main>"
       "{% include \"footer\" %}"},
      {"partials.html",
       "{% define \"footer\" %}<footer>{{ Footer }}</footer>{% enddefine %}\n"
       "{% define \"item\" %}<li>{{ loop_index }}.{{ p.Title }}</li>{% set leaked = 1 %}{% "
       "enddefine %}"},
      {"page.html",
       "{% extends \"base.html\" %}\n"
       "{% set Title = \"页面\" %}\n"
       "{% block content %}<ul>{% for p in posts %}{% set loop_index = loop.index %}"
       "{% include \"item\" %}{% endfor %}</ul>[{{ leaked }}]{% endblock %}\n"},
      {"section.html",
       "{% extends \"base.html\" %}{% set Title = \"栏目\" %}"
       "{% block header %}{{ super() }}<nav>栏目</nav>{% endblock %}"
       "{% block content %}<section>{% block inner %}栏目内容{% endblock %}</section>{% endblock "
       "%}"},
      {"leaf.html",
       "{% extends \"section.html\" %}{% set Title = \"叶\" %}"
       "{% block inner %}叶内容/{{ super() }}{% endblock %}"
       "{% block header %}[{{ super() }}]{% endblock %}"},
  };
  return files;
}

const nlohmann::json& SiteData() {
  static const nlohmann::json data = R"({
    "SiteName": "青岚", "Footer": "备案号",
    "posts": [{"Title": "一"}, {"Title": "<二>"}]
  })"_json;
  return data;
}

struct Case {
  const char* name;
  const char* want;
};

class LayoutCase : public ::testing::TestWithParam<Case> {};

TEST_P(LayoutCase, Renders) {
  EXPECT_EQ(RenderFiles(Site(), GetParam().name, SiteData()), GetParam().want);
}

// In leaf.html the header is built from the inside out: the base gives the h1, the section adds
// its nav, and the leaf puts brackets around both. Its inner block replaces one nested in the
// section's content block, so the section element around it stays. The last case renders a define
// directly by its name.
INSTANTIATE_TEST_SUITE_P(
    Inheritance, LayoutCase,
    ::testing::Values(
        // The layout alone: its own blocks, its title fallback.
        Case{"base.html",
             "<title>青岚</title><h1>青岚</h1><main>默认</main><footer>备案号</footer>"},
        // A child: its set reaches the layout; includes see loop variables and
        // their own sets stay inside them.
        Case{"page.html",
             "<title>页面</title><h1>青岚</h1>"
             "<main><ul><li>1.一</li><li>2.&lt;二&gt;</li></ul>[]</main><footer>备案号</footer>"},
        // super() renders the replaced block.
        Case{"section.html",
             "<title>栏目</title><h1>青岚</h1><nav>栏目</nav>"
             "<main><section>栏目内容</section></main><footer>备案号</footer>"},
        // Two levels: the most derived set and blocks win; super() climbs one level each time.
        Case{"leaf.html",
             "<title>叶</title>[<h1>青岚</h1><nav>栏目</nav>]"
             "<main><section>叶内容/栏目内容</section></main><footer>备案号</footer>"},
        Case{"footer", "<footer>备案号</footer>"}));

// Names are found whatever the order: a.html includes its own define before the text reaches it,
// and b-part calls back into the other file.
TEST(IncludeTest, DefinesServeOtherFilesAndTheirOwn) {
  testing::Files files = {
      {"a.html",
       "{% include \"b-part\" %}|{% include \"a-part\" %}"
       "{% define \"a-part\" %}A{% enddefine %}"},
      {"b.html", "{% define \"b-part\" %}B{% include \"a-part\" %}{% enddefine %}"},
  };
  EXPECT_EQ(RenderFiles(files, "a.html"), "BA|A");
  // A define writes nothing where it stands, so a file holding only one renders empty.
  EXPECT_EQ(RenderFiles(files, "b.html"), "");
}

// The recursion ends at nodes without Kids, since a missing member counts as false. Each level
// rebinds node for its child, and that change ends with the include, so after b and its child c
// are done the loop of a still goes on to d.
TEST(IncludeTest, RecursionWithAStopRenders) {
  testing::Files files = {
      {"tree.html",
       "{% define \"node\" %}<li>{{ node.Name }}{% if node.Kids %}<ul>{% for kid in node.Kids %}"
       "{% set node = kid %}{% include \"node\" %}{% endfor %}</ul>{% endif %}</li>{% enddefine %}"
       "<ul>{% set node = root %}{% include \"node\" %}</ul>"},
  };
  nlohmann::json data =
      R"({"root": {"Name": "a", "Kids": [{"Name": "b", "Kids": [{"Name": "c"}]}, {"Name": "d"}]}})"_json;
  EXPECT_EQ(RenderFiles(files, "tree.html", data),
            "<ul><li>a<ul><li>b<ul><li>c</li></ul></li><li>d</li></ul></li></ul>");
}

TEST(IncludeTest, ErrorsNameTheFileTheCodeIsWrittenIn) {
  testing::Files files = {
      {"base.html", "{% block b %}{% endblock %}"},
      {"child.html",
       "{% extends \"base.html\" %}\n{% block b %}\n{{ substr(\"x\", -2, 1) }}{% endblock %}"},
  };
  EXPECT_EQ(RenderFiles(files, "child.html"), "ERROR: child.html:3: substr: negative start -2");
}

}  // namespace
}  // namespace lv::tmpl
