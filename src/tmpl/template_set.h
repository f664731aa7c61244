// The template engine: a set of named templates compiled once and rendered
// many times. Self-contained: it knows nothing of the rest of the server.
//
// Language
//   {{ expr }}                      inserts a value, escaped for where it stands
//   {% if c %} {% elif c %} {% else %} {% endif %}
//   {% for x in xs %} / {% for k, v in map %} ... {% else %} ... {% endfor %}
//       for a list, k is the 0-based index; for a map, keys come in sorted
//       order and `for x in map` gives the keys. Inside the body: loop.index
//       (from 1), loop.index0, loop.first, loop.last, loop.length. The else
//       part renders when there is nothing to loop over (an empty list or
//       map, or null).
//   {% set name = expr %}           a variable for the rest of the enclosing
//       for body, block, include or template (sets inside a loop body do not
//       outlive the iteration)
//   {% include "name" %}            renders another template with the same
//       data and the variables visible here
//   {% extends "name" %}            first tag of a file: renders the named
//       layout, whose {% block x %}...{% endblock %} sections the file's own
//       blocks replace; {{ super() }} inside a block renders the replaced
//       one. Outside its blocks such a file may hold only set and define
//       statements; its sets run before the layout renders, the most
//       derived file's last.
//   {% define "name" %}...{% enddefine %}  a named partial, at the top level
//       of a file, for include
//   {# comment #}, and {{- -}} {%- -%} {#- -#} trim the whitespace on that side
// Expressions: "text" 'text' 42 1.5 true false null, data keys (SiteName),
// a.b, a["k"], a[0], calls f(x, y), pipes x | f and x | f(y) (= f(x, y)),
// == != < <= > >=, in and not in (list element, map key, substring), and,
// or (giving the deciding operand: `Title or SiteName`), not, + - * / % on
// numbers (integers stay integers), ~ joins values as text. A pipe binds
// tighter than any operator: `a ~ b | f` is `a ~ f(b)`. A missing key or
// index is null, which renders as nothing. Truthiness: null, false, 0, "",
// empty lists and maps are false.
//
// Built-in functions: add, subtract, formatTTL, formatCount, str, safeHTML,
// substr, derefUint, json, len. AddFunction adds more (or replaces these).
//
// Escaping is contextual and decided at compile time from the literal HTML
// around each {{ }}:
//   - HTML text, <textarea>, <title>, quoted attribute values: & < > " ' as
//     entities.
//   - URL attributes (href, src, action, formaction, poster, cite, data, ...,
//     and any name containing src, uri or url): a value at the start of the
//     attribute is checked: a scheme other than http, https, mailto, or a
//     data: URL that is not a PNG/GIF/JPEG/WebP image, becomes
//     "about:invalid#lv-blocked"; then characters not allowed in URLs are
//     percent-encoded. Later in the URL the value is percent-encoded as a
//     path (':' too while a scheme could still form) or, after '?' or '#',
//     as a query value.
//   - <script> bodies and on* attributes: the value as JSON (a text becomes
//     a quoted string), with < > & U+2028 U+2029 as \u escapes so it cannot
//     end the script; inside a JavaScript string only the characters are
//     escaped. json(x) there inserts x as the JavaScript value.
//   - datetime attributes: as other attribute values, and a time's fraction
//     of a second keeps at most three digits (HTML allows no more), so
//     "10:00:00.123456+08:00" becomes "10:00:00.123+08:00".
//   - <style> bodies and style attributes: only plain CSS tokens pass
//     (letters, digits, spaces, # . % - _ , and rgb()/rgba()/hsl()/hsla()/
//     var()); anything else becomes "lv-blocked".
//   - safeHTML values pass unescaped in HTML text and in quoted attribute
//     values (URL attributes included); in <textarea>/<title>, scripts and
//     styles they are escaped like any text.
// Compile errors: an output in a tag or attribute name, an unquoted
// attribute value, an HTML comment, a srcset or srcdoc attribute, a
// JavaScript comment or regular expression, after ${ in a template literal,
// or a URL after a literal scheme other than http/https/mailto; a template,
// block or define whose literal text does not end in HTML text; include,
// block and super() outside HTML text; if branches that end in different
// contexts; a for body that does not end in the context it starts in.
//
// Every error names the file and line: "posts/show.html:12: unknown
// function \"fmtCount\"".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "base/error.h"
#include "tmpl/value.h"

namespace lv::tmpl {

// Bounds on one render, so that a faulty template (unbounded recursion,
// nested loops over large data) fails instead of exhausting the machine.
struct RenderLimits {
  int max_depth = 32;               // nested include, block and super() calls
  uint64_t max_steps = 20'000'000;  // loop iterations plus template and block calls
  size_t max_output = 64u << 20;    // bytes one render may append, and longest ~ text
};

class TemplateSet {
 public:
  TemplateSet();  // the built-in functions registered
  ~TemplateSet();
  TemplateSet(TemplateSet&&) noexcept;
  TemplateSet& operator=(TemplateSet&&) noexcept;

  // REQUIRES: before the Parse calls that use `name`. Calls to functions
  // not registered when a template is parsed are compile errors.
  void AddFunction(std::string name, Function fn);
  // REQUIRES: before Link.
  void SetLimits(const RenderLimits& limits);

  // Compiles one file's text under `name`; its {% define %} partials join
  // the set under their own names. A name already in the set is an error;
  // so is any Parse after Link. On error the set is unchanged.
  lv::Result<void> Parse(const std::string& name, std::string_view source);

  // After all Parse calls: resolves extends and include names (an unknown
  // name is an error naming the file and line) and rejects extends cycles.
  lv::Result<void> Link();

  bool Has(std::string_view name) const;

  // Renders template `name` with `data` (usually a JSON object whose keys
  // templates name), appending to `out`. Runtime errors (a failing function
  // call, an operator on the wrong types, a limit) name the file and line;
  // `out` may then hold partial output, which the caller discards.
  // Thread-safe after Link: many threads may render at once. `base` (may
  // be null) is a second object whose keys are visible where `data` lacks
  // them, for values shared by many renders.
  lv::Result<void> Render(std::string_view name, const nlohmann::json& data, std::string* out,
                          const nlohmann::json* base = nullptr) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lv::tmpl
