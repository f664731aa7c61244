// Renders a realistic list page (a layout with head, header and footer, and
// 20 post items with titles, excerpts, authors, counts and dates) and
// reports renders per second; also the cost of compiling the set.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tmpl/template_set.h"

namespace {

// The templates refer to each other by strings that must stay in step. The page extends the layout
// by its file name, while "footer" and "post_item" are reached by their define names, not by the
// file that holds them. "post_item" reads `p`, the loop variable of the page that includes it, so
// renaming that variable breaks the item.
const std::vector<std::pair<std::string, std::string>>& Files() {
  static const std::vector<std::pair<std::string, std::string>> files = {
      {"layouts/base.html", R"html(<!DOCTYPE html>
<html lang="zh-CN">
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <title>{{ Title }} - {{ SiteName }}</title>
  <meta name="description" content="{{ SiteDescription }}">
  <link rel="stylesheet" href="/static/css/base.css?v={{ assetV("/static/css/base.css") }}">
  <script nonce="{{ CSPNonce }}">window.__page = {{ json(PageMeta) }};</script>
</head>
<body>
  {%- if Maintenance %}<div class="banner">{{ MaintenanceMessage }}</div>{% endif %}
  <header class="site-header">
    <a class="logo" href="/">{{ SiteName }}</a>
    <nav>
      {%- for item in Nav %}
      <a href="{{ item.URL }}"{% if item.Active %} class="active"{% endif %}>{{ item.Name }}</a>
      {%- endfor %}
    </nav>
    {%- if CurrentUser %}
    <a class="me" href="/space/{{ CurrentUser.ID }}"><img src="{{ CurrentUser.Avatar }}" alt="{{ CurrentUser.Nickname }}"></a>
    {%- else %}
    <a href="/auth/login?redirect={{ Path }}">登录</a>
    {%- endif %}
  </header>
  <main>{% block content %}{% endblock %}</main>
  {% include "footer" %}
  <script type="module" src="/shared/static/js/app.js?v={{ assetV("/shared/static/js/app.js") }}" nonce="{{ CSPNonce }}"></script>
</body>
</html>
)html"},
      {"partials/footer.html", R"html({% define "footer" %}<footer class="site-footer">
  <p>&copy; {{ Year }} {{ SiteName }}</p>
  {%- if ICP %}<a href="https://beian.miit.gov.cn/">{{ ICP }}</a>{% endif %}
  {%- if PoliceRecord %}<span>{{ PoliceRecord }}</span>{% endif %}
</footer>{% enddefine %}
{% define "post_item" %}<article class="post">
  <h2><a href="/posts/{{ p.ID }}">{{ p.Title }}</a></h2>
  <p class="excerpt">{{ p.Excerpt | substr(0, 80) }}{% if p.Excerpt | len > 80 %}…{% endif %}</p>
  <div class="meta">
    <a class="author" href="/space/{{ p.Author.ID }}"><img src="{{ p.Author.Avatar }}" alt="">{{ p.Author.Nickname }}</a>
    <time datetime="{{ p.PublishedAt }}">{{ p.PublishedText }}</time>
    <span title="浏览">{{ p.Views | formatCount }}</span>
    <span title="点赞">{{ p.Likes | formatCount }}</span>
    <span title="评论">{{ derefUint(p.Comments) | formatCount }}</span>
  </div>
  {%- if p.Tags %}<ul class="tags">{% for t in p.Tags %}<li><a href="/tags/{{ t }}">#{{ t }}</a></li>{% endfor %}</ul>{% endif %}
</article>{% enddefine %})html"},
      {"posts/index.html", R"html({% extends "layouts/base.html" %}
{% set Title = "最新文章" %}
{% block content %}
<h1>{{ Title }}</h1>
<div class="post-list">
{%- for p in Posts %}
  {% include "post_item" %}
{%- else %}
  <p class="empty">还没有文章</p>
{%- endfor %}
</div>
<nav class="pager"><a href="/posts?page={{ add(Page, 1) }}">下一页</a></nav>
{% endblock %}
)html"},
  };
  return files;
}

// Keys must match the names the templates read. Two names are left out: Title is set by the page
// template itself, and MaintenanceMessage is read only inside the Maintenance branch, which is off
// here. Turning Maintenance on calls for adding the message too.
nlohmann::json PageData() {
  nlohmann::json d = {
      {"SiteName", "青岚社区"},
      {"SiteDescription", "一个写作与分享的中文社区"},
      {"CSPNonce", "r4nd0mN0nc3"},
      {"Path", "/posts"},
      {"Year", 2026},
      {"ICP", "京ICP备12345678号"},
      {"PoliceRecord", "京公网安备 11010502030000号"},
      {"Maintenance", false},
      {"Page", 1},
      {"PageMeta", {{"page", "posts"}, {"csrfCookie", "qrn_csrf"}}},
      {"CurrentUser", {{"ID", 42}, {"Nickname", "阿明"}, {"Avatar", "/uploads/avatars/42.webp"}}},
  };
  for (const char* name : {"首页", "文章", "标签", "创作中心"}) {
    // The first push_back turns the missing, null "Nav" into an array. No entry is active, so the
    // class attribute in the menu is not rendered.
    d["Nav"].push_back({{"Name", name}, {"URL", std::string("/") + name}, {"Active", false}});
  }
  // Values vary with the index: Views runs from 0 to 445474 (1234 × 19 × 19) and Likes from 0 to
  // 703, so formatCount gets small and large numbers. Each title contains angle brackets and
  // quotes, which need escaping in HTML.
  for (int i = 0; i < 20; ++i) {
    nlohmann::json p = {
        {"ID", 1000 + i},
        {"Title", "第 " + std::to_string(i) + " 篇：如何在 <C++> 里写一个 \"模板引擎\""},
        {"Excerpt",
         "这是一段摘要，讲述了模板引擎的设计、上下文转义、编译期检查与渲染性能的取舍。"
         "摘要会被截断到八十个字符以内，超过的部分用省略号代替。"},
        {"Author",
         {{"ID", 7 + i},
          {"Nickname", "作者" + std::to_string(i)},
          {"Avatar", "/uploads/avatars/" + std::to_string(7 + i) + ".webp"}}},
        {"PublishedAt", "2026-01-02T10:00:00+08:00"},
        {"PublishedText", "3 小时前"},
        {"Views", 1234 * i * i},
        {"Likes", 37 * i},
        {"Tags", {"C++", "模板", "性能"}},
    };
    // Items 0, 3, 6 and so on up to 18 have no Comments key, so 7 of the 20 make derefUint handle
    // a missing value. The others carry a number, such as 5 for item 1 and 95 for item 19.
    if (i % 3 != 0) p["Comments"] = i * 5;
    d["Posts"].push_back(std::move(p));
  }
  return d;
}

// Link comes after the loop because the files name one another, and by then all of them are in the
// set. Any parse or link error is thrown out of the benchmark, so a broken set is not timed.
lv::tmpl::TemplateSet Compile() {
  lv::tmpl::TemplateSet set;
  // Ignores its argument and returns a constant, so no file lookup or hashing enters the timings.
  set.AddFunction("assetV", [](std::span<const lv::tmpl::Value>) -> lv::Result<lv::tmpl::Value> {
    return lv::tmpl::Value::Text("1a2b3c4d");
  });
  for (const auto& [name, source] : Files()) {
    if (auto r = set.Parse(name, source); !r) throw std::runtime_error(r.error().message());
  }
  if (auto r = set.Link(); !r) throw std::runtime_error(r.error().message());
  return set;
}

// Compiling and building the data happen before the loop and are not timed. With several threads
// each one runs this whole function, so each has its own set, data and output string.
void BM_RenderPostList(benchmark::State& state) {
  const lv::tmpl::TemplateSet set = Compile();
  const nlohmann::json data = PageData();
  std::string out;
  for (auto _ : state) {
    out.clear();
    if (!set.Render("posts/index.html", data, &out)) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());  // items/s = renders per second
  // `out` still holds the last page here. Set and data stay the same between iterations, so one
  // page's size times the iteration count gives the total bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
  // Counters are summed over the threads, and kAvgThreads divides by their number. Without it the
  // two-thread run would report twice the page size.
  state.counters["page_bytes"] =
      benchmark::Counter(static_cast<double>(out.size()), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_RenderPostList);
// Wall-clock time is the base for the rates here, so the result shows the throughput of both
// threads together and can be compared with the single-thread run.
BENCHMARK(BM_RenderPostList)->Threads(2)->UseRealTime();

void BM_CompileSet(benchmark::State& state) {
  // Each iteration registers the function, parses all the files, links them and destroys the
  // finished set, so destruction is timed too. The source strings are static and built only once
  // per process.
  for (auto _ : state) benchmark::DoNotOptimize(Compile());
  // One item is a whole set, not a single template file.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompileSet);

}  // namespace
