/*
 * Compiles template sources into a set, connects them, and hands one to the renderer. Parse stores
 * a file's main template and its defines by name, in whatever order files come, because include
 * and extends names are looked up only in Link. Link then stores raw pointers between the
 * templates. The linked flag separates the phases: Parse fails once it is set, Render fails until
 * it is.
 */
#include "tmpl/template_set.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "tmpl/ast.h"
#include "tmpl/functions.h"
#include "tmpl/parser.h"
#include "tmpl/render.h"

namespace lv::tmpl {

using internal::Body;
using internal::Node;
using internal::Template;

struct TemplateSet::Impl {
  internal::FunctionTable functions;
  // Linked templates point at each other, so each has its own unique_ptr and keeps its address
  // when the map grows or the set is moved. std::less<> lets Find search by string_view without
  // building a string.
  std::map<std::string, std::unique_ptr<Template>, std::less<>> templates;
  RenderLimits limits;
  bool linked = false;

  const Template* Find(std::string_view name) const {
    auto it = templates.find(name);
    return it == templates.end() ? nullptr : it->second.get();
  }

  // Descends into nested bodies but never follows a target, so templates that include each other
  // do not loop here. During a render max_depth bounds them.
  lv::Result<void> ResolveIncludes(Body& body, const Template& in) {
    for (Node& n : body) {
      if (n.kind == Node::Kind::kInclude) {
        n.target = Find(n.text);
        if (n.target == nullptr) {
          return lv::Fail(fmt::format("{}:{}: unknown template \"{}\"", in.file, n.line, n.text));
        }
      }
      for (internal::IfBranch& b : n.branches) {
        if (auto r = ResolveIncludes(b.body, in); !r) return r;
      }
      if (auto r = ResolveIncludes(n.body, in); !r) return r;
      if (auto r = ResolveIncludes(n.else_body, in); !r) return r;
    }
    return {};
  }

  // The extends chain of `t` and its block table.
  lv::Result<void> ResolveChain(Template& t) {
    t.chain.assign(1, &t);
    for (const Template* cur = &t; !cur->parent_name.empty();) {
      const Template* parent = Find(cur->parent_name);
      if (parent == nullptr) {
        return lv::Fail(fmt::format("{}:{}: unknown template \"{}\"", cur->file, cur->parent_line,
                                    cur->parent_name));
      }
      // The chain already holds t, so a template extending itself is caught too. If a extends b, b
      // extends c and c extends b, the chain is a, b, c when b comes up again, and the error names
      // c's file and line.
      if (std::find(t.chain.begin(), t.chain.end(), parent) != t.chain.end()) {
        return lv::Fail(fmt::format("{}:{}: {{% extends %}} cycle through \"{}\"", cur->file,
                                    cur->parent_line, parent->name));
      }
      t.chain.push_back(parent);
      cur = parent;
    }
    t.block_table.clear();
    // Runs from t towards the root layout, so each list has the most derived block first: with x
    // in both t and its parent, x lists t's node, then the parent's.
    for (const Template* link : t.chain) {
      for (const auto& [name, node] : link->blocks) {
        t.block_table[name].push_back(internal::BlockEntry{node, link});
      }
    }
    return {};
  }
};

TemplateSet::TemplateSet() : impl_(std::make_unique<Impl>()) {
  internal::AddBuiltins(&impl_->functions);
}
TemplateSet::~TemplateSet() = default;
TemplateSet::TemplateSet(TemplateSet&&) noexcept = default;
TemplateSet& TemplateSet::operator=(TemplateSet&&) noexcept = default;

void TemplateSet::AddFunction(std::string name, Function fn) {
  impl_->functions[std::move(name)] = internal::FunctionEntry{std::move(fn), 0, -1};
}

void TemplateSet::SetLimits(const RenderLimits& limits) { impl_->limits = limits; }

lv::Result<void> TemplateSet::Parse(const std::string& name, std::string_view source) {
  if (impl_->linked) return lv::Fail(fmt::format("{}: the template set is already linked", name));
  auto parsed = internal::ParseFile(name, source, impl_->functions);
  if (!parsed) return std::unexpected(parsed.error());
  if (Has(name)) return lv::Fail(fmt::format("{}: template \"{}\" is already defined", name, name));
  // Every name is checked before the first emplace, so a failure leaves the map untouched.
  // Starting with the file's own name catches a define that repeats it.
  std::vector<std::string_view> seen = {name};
  for (const auto& d : parsed->defines) {
    if (Has(d->name) || std::find(seen.begin(), seen.end(), d->name) != seen.end()) {
      return lv::Fail(fmt::format("{}: template \"{}\" is already defined", name, d->name));
    }
    seen.push_back(d->name);
  }
  impl_->templates.emplace(name, std::move(parsed->main));
  for (auto& d : parsed->defines) {
    std::string key = d->name;
    impl_->templates.emplace(std::move(key), std::move(d));
  }
  return {};
}

lv::Result<void> TemplateSet::Link() {
  for (auto& [name, t] : impl_->templates) {
    if (auto r = impl_->ResolveIncludes(t->body, *t); !r) return r;
    if (auto r = impl_->ResolveChain(*t); !r) return r;
  }
  // Set last, so after a failed Link Render still refuses. Link may run again, because
  // ResolveChain resets the chain and block table.
  impl_->linked = true;
  return {};
}

bool TemplateSet::Has(std::string_view name) const { return impl_->Find(name) != nullptr; }

lv::Result<void> TemplateSet::Render(std::string_view name, const nlohmann::json& data,
                                     std::string* out, const nlohmann::json* base) const {
  if (!impl_->linked) return lv::Fail("the template set is not linked");
  const Template* t = impl_->Find(name);
  if (t == nullptr) return lv::Fail(fmt::format("template \"{}\" not found", name));
  return internal::RenderTemplate(*t, data, base, impl_->limits, out);
}

}  // namespace lv::tmpl
