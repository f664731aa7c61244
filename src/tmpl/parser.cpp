/*
 * Turns the lexer's segments into a tree of nodes by recursive descent, while following the HTML
 * context that the text leads through. Statements that hold a body call ParseBody, which stops in
 * front of their closing tag and leaves it for them to consume. One current context is shared by
 * the whole descent: text and outputs advance it, and branches and loops rewind it and then check
 * that all paths agree. This is how an output's escaping can be fixed at parse time. Blocks are
 * indexed last, once the nodes have stopped moving.
 */
#include "tmpl/parser.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <span>

#include "tmpl/expr_parser.h"
#include "tmpl/lexer.h"

namespace lv::tmpl::internal {
namespace {

// Deeper nesting would risk the stack of the (recursive) parser and renderer.
constexpr int kMaxNesting = 48;

using Stops = std::span<const std::string_view>;
constexpr std::string_view kIfStops[] = {"elif", "else", "endif"};
constexpr std::string_view kEndIf[] = {"endif"};
constexpr std::string_view kForStops[] = {"else", "endfor"};
constexpr std::string_view kEndFor[] = {"endfor"};
constexpr std::string_view kEndBlock[] = {"endblock"};
constexpr std::string_view kEndDefine[] = {"enddefine"};

bool IsBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
}

class Parser {
 public:
  Parser(std::string_view name, std::vector<Segment> segs, const FunctionTable& functions)
      : name_(name), segs_(std::move(segs)), functions_(functions) {}

  lv::Result<ParsedFile> Run() {
    // The template lives on the heap, so `main` and the node pointers gathered below stay valid
    // when out_ is moved to the caller.
    out_.main = std::make_unique<Template>();
    Template& main = *out_.main;
    main.name = main.file = std::string(name_);
    if (auto r = ParseExtends(main); !r) return std::unexpected(r.error());
    if (auto r = ParseBody(&main.body, {}, "", 0); !r) return std::unexpected(r.error());
    // Includes are accepted only in HTML text and the text after them is parsed as HTML text,
    // which holds only if each file also ends there.
    if (ctx_.state != HtmlState::kText) {
      return Fail(LastLine(), fmt::format("template ends inside {}", Describe(ctx_)));
    }
    if (auto r = CollectBlocks(main.body, &main); !r) return std::unexpected(r.error());
    return std::move(out_);
  }

 private:
  using Void = lv::Result<void>;

  std::unexpected<Error> Fail(int line, std::string_view what) const {
    return lv::Fail(fmt::format("{}:{}: {}", name_, line, what));
  }

  ExprScope Scope() const { return ExprScope{&functions_, name_, loop_depth_}; }
  int LastLine() const {
    if (segs_.empty()) return 1;
    const Segment& last = segs_.back();
    // Output and tag segments have no text, so for them this is the line where they start.
    return last.line + static_cast<int>(std::count(last.text.begin(), last.text.end(), '\n'));
  }

  // A leading {% extends "name" %}, after nothing but blank text.
  Void ParseExtends(Template& main) {
    // Comments leave no segment behind, so they may also precede the tag. If there is no extends
    // tag, pos_ stays 0 and the blank text skipped here is parsed as usual.
    size_t i = 0;
    while (i < segs_.size() && segs_[i].kind == Segment::Kind::kText && IsBlank(segs_[i].text)) ++i;
    if (i == segs_.size() || segs_[i].kind != Segment::Kind::kTag) return {};
    TokenCursor cur(segs_[i].tokens);
    if (!cur.IsIdent("extends")) return {};
    cur.Next();
    auto parent = ExpectString(cur, "{% extends %}");
    if (!parent) return std::unexpected(parent.error());
    if (auto r = ExpectEnd(cur); !r) return r;
    main.parent_name = std::move(*parent);
    main.parent_line = segs_[i].line;
    child_ = true;
    pos_ = i + 1;
    return {};
  }

  // Parses statements into `body` up to a tag named in `stops`, which is
  // left for the caller, and returns its name. Only the top level (empty
  // `stops`) may run to the end of the file.
  lv::Result<std::string> ParseBody(Body* body, Stops stops, std::string_view opener, int line) {
    const bool top = stops.empty();
    // The top level counts as 1, so 47 statements may nest and the 48th fails. The count is not
    // taken back on errors, since the first error ends the parse.
    if (++nesting_ > kMaxNesting) return Fail(line, "statements nested too deeply");
    while (pos_ < segs_.size()) {
      const Segment& seg = segs_[pos_];
      if (seg.kind == Segment::Kind::kTag && seg.tokens.front().kind == Token::Kind::kIdent) {
        const std::string& kw = seg.tokens.front().text;
        // With empty `stops` nothing matches, so a stray closing tag goes on to ParseTag, which
        // rejects it. The same happens to a closer of the wrong kind, such as endfor inside an if.
        if (std::find(stops.begin(), stops.end(), kw) != stops.end()) {
          --nesting_;
          return kw;
        }
      }
      // Must move on before the segment is parsed, because a nested ParseBody starts reading at
      // pos_. `seg` stays valid, as segs_ does not change during the parse.
      ++pos_;
      Void r = top && child_ ? ParseChildTop(seg, body) : ParseSegment(seg, body, top);
      if (!r) return std::unexpected(r.error());
    }
    if (!top) return Fail(line, fmt::format("{{% {} %}} is never closed", opener));
    --nesting_;
    return std::string();
  }

  Void ParseSegment(const Segment& seg, Body* body, bool top) {
    switch (seg.kind) {
      case Segment::Kind::kText:
        return ParseText(seg, body);
      case Segment::Kind::kOutput:
        return ParseOutput(seg, body);
      case Segment::Kind::kTag:
        return ParseTag(seg, body, top);
    }
    return {};
  }

  // The top level of a template that extends another.
  Void ParseChildTop(const Segment& seg, Body* body) {
    int line = seg.line;
    if (seg.kind == Segment::Kind::kText) {
      // Blank text is dropped without advancing the context, as the output comes from the layout
      // and not from this level.
      if (IsBlank(seg.text)) return {};
      std::string_view lead = seg.text.substr(0, seg.text.find_first_not_of(" \t\r\n\f\v"));
      line += static_cast<int>(std::count(lead.begin(), lead.end(), '\n'));
    }
    bool allowed = false;
    if (seg.kind == Segment::Kind::kTag) {
      const Token& first = seg.tokens.front();
      allowed = first.kind == Token::Kind::kIdent &&
                (first.text == "set" || first.text == "block" || first.text == "define");
    }
    if (!allowed) {
      return Fail(line,
                  "a template that extends another may hold only set, block and define outside "
                  "its blocks");
    }
    return ParseTag(seg, body, true);
  }

  Void ParseText(const Segment& seg, Body* body) {
    // The context has to advance in source order, one segment after the other, because later
    // outputs take their escaping from it.
    if (auto r = Advance(ctx_, seg.text); !r) return Fail(seg.line, r.error());
    // Two texts meet where a comment was dropped or a define stood between them. They become one
    // node, which keeps the line of the first.
    if (!body->empty() && body->back().kind == Node::Kind::kText) {
      body->back().text += seg.text;
      return {};
    }
    Node& n = body->emplace_back();
    n.kind = Node::Kind::kText;
    n.line = seg.line;
    n.text = seg.text;
    return {};
  }

  Void ParseOutput(const Segment& seg, Body* body) {
    TokenCursor cur(seg.tokens);
    // Only the exact form `super()` is caught here; with anything after it, as in `super() ~ "x"`,
    // the tokens go to the expression parser.
    if (cur.IsIdent("super") && cur.IsPunct("(", 1) && cur.IsPunct(")", 2) &&
        cur.Peek(3).kind == Token::Kind::kEnd) {
      if (block_depth_ == 0) return Fail(seg.line, "super() outside a {% block %}");
      // Block bodies are made to begin and end in HTML text, so the inherited body can only be put
      // where the context is HTML text. The context then needs no update.
      if (auto r = RequireText(seg.line, "{{ super() }}"); !r) return r;
      Node& n = body->emplace_back();
      n.kind = Node::Kind::kSuper;
      n.line = seg.line;
      return {};
    }
    auto expr = ParseExpression(cur, Scope());
    if (!expr) return std::unexpected(expr.error());
    if (auto r = ExpectEnd(cur); !r) return r;
    // The escaping depends on where the value begins, so it is read before AfterOutput moves the
    // context past the value.
    auto escaping = EscapingAt(ctx_);
    if (!escaping) return Fail(seg.line, fmt::format("cannot insert a value {}", escaping.error()));
    AfterOutput(ctx_);
    Node& n = body->emplace_back();
    n.kind = Node::Kind::kOutput;
    n.line = seg.line;
    n.escaping = *escaping;
    n.expr = std::move(*expr);
    return {};
  }

  Void ParseTag(const Segment& seg, Body* body, bool top) {
    TokenCursor cur(seg.tokens);
    const Token& kw = cur.Next();
    if (kw.kind != Token::Kind::kIdent) {
      return Fail(seg.line, fmt::format("expected a tag name, found {}", DescribeToken(kw)));
    }
    const std::string& k = kw.text;
    if (k == "if") return ParseIf(seg, cur, body);
    if (k == "for") return ParseFor(seg, cur, body);
    if (k == "set") return ParseSet(seg, cur, body);
    if (k == "include") return ParseInclude(seg, cur, body);
    if (k == "block") return ParseBlock(seg, cur, body);
    if (k == "define") {
      // `top` is true only for tags met directly at file level, so a define inside an if, a block
      // or another define ends up here.
      if (!top) return Fail(seg.line, "{% define %} must stand at the top level of the file");
      return ParseDefine(seg, cur);
    }
    if (k == "extends") return Fail(seg.line, "{% extends %} must be the first tag of the file");
    if (k == "elif" || k == "else" || k == "endif" || k == "endfor" || k == "endblock" ||
        k == "enddefine") {
      return Fail(seg.line, fmt::format("unexpected {{% {} %}}", k));
    }
    return Fail(seg.line, fmt::format("unknown tag \"{}\"", k));
  }

  // The closing tag ParseBody stopped at; returns a cursor after its name.
  TokenCursor TakeCloser() { return TakeCloserAt(pos_++); }
  // Skips the keyword, which ParseBody has already matched, so the cursor stands on the tag's
  // arguments: the condition of an elif, the optional name of an endblock.
  TokenCursor TakeCloserAt(size_t i) {
    TokenCursor cur(segs_[i].tokens);
    cur.Next();
    return cur;
  }

  // Folds the end context of one more path into `joined`; the first path simply sets it. Text
  // after the statement is parsed only once, so one context has to serve for all paths.
  Void JoinBranch(std::optional<HtmlContext>& joined, const HtmlContext& end, int line,
                  std::string_view tag) {
    if (!joined) {
      joined = end;
      return {};
    }
    // Join writes to its first argument, so the old value is copied for the error message.
    HtmlContext before = *joined;
    if (Join(*joined, end)) return {};
    return Fail(line,
                fmt::format("the branches of {{% {} %}} end in different HTML contexts ({} and {})",
                            tag, Describe(before), Describe(end)));
  }

  Void ParseIf(const Segment& seg, TokenCursor& cur, Body* body) {
    Node node;
    node.kind = Node::Kind::kIf;
    node.line = seg.line;
    auto cond = ParseExpression(cur, Scope());
    if (!cond) return std::unexpected(cond.error());
    if (auto r = ExpectEnd(cur); !r) return r;
    // Only one branch runs, so each is parsed from the context in front of the if and not from the
    // end of the branch before it.
    const HtmlContext start = ctx_;
    std::optional<HtmlContext> joined;
    ExprPtr next_cond = std::move(*cond);
    bool has_else = false;
    for (;;) {
      IfBranch& branch = node.branches.emplace_back();
      // The move leaves next_cond null and only an elif fills it again. An else branch therefore
      // gets a null condition, which the renderer takes as "run this".
      branch.cond = std::move(next_cond);
      ctx_ = start;
      // After an else only endif can end the body, so a second else or a late elif is reported as
      // unexpected.
      auto kw = ParseBody(&branch.body, has_else ? Stops(kEndIf) : Stops(kIfStops), "if", seg.line);
      if (!kw) return std::unexpected(kw.error());
      if (auto r = JoinBranch(joined, ctx_, seg.line, "if"); !r) return r;
      TokenCursor closer = TakeCloser();
      if (*kw == "elif") {
        auto c = ParseExpression(closer, Scope());
        if (!c) return std::unexpected(c.error());
        next_cond = std::move(*c);
      }
      if (auto r = ExpectEnd(closer); !r) return r;
      if (*kw == "endif") break;
      has_else = has_else || *kw == "else";
    }
    // Without an else, the whole statement may be skipped, which is one more path that ends where
    // it started. For `{% if x %}<b title="{% endif %}` the open attribute is thus compared with
    // plain text.
    if (!has_else) {
      if (auto r = JoinBranch(joined, start, seg.line, "if"); !r) return r;
    }
    ctx_ = *joined;
    body->push_back(std::move(node));
    return {};
  }

  Void ParseFor(const Segment& seg, TokenCursor& cur, Body* body) {
    Node node;
    node.kind = Node::Kind::kFor;
    node.line = seg.line;
    auto first = ExpectName(cur, "{% for %}");
    if (!first) return std::unexpected(first.error());
    // The first name counts as the value until a comma shows up. `for v in m` leaves key_var
    // empty, while `for k, v in m` moves k to key_var and puts v in value_var.
    node.value_var = std::move(*first);
    if (cur.IsPunct(",")) {
      cur.Next();
      auto second = ExpectName(cur, "{% for %}");
      if (!second) return std::unexpected(second.error());
      node.key_var = std::move(node.value_var);
      node.value_var = std::move(*second);
    }
    if (!cur.IsIdent("in")) {
      return Fail(seg.line, fmt::format("expected \"in\", found {}", DescribeToken(cur.Peek())));
    }
    cur.Next();
    // Parsed before loop_depth_ goes up, since the expression is evaluated outside the loop it
    // feeds; `loop` in it can only mean an enclosing loop.
    auto over = ParseExpression(cur, Scope());
    if (!over) return std::unexpected(over.error());
    if (auto r = ExpectEnd(cur); !r) return r;
    node.expr = std::move(*over);

    const HtmlContext start = ctx_;
    ++loop_depth_;
    auto kw = ParseBody(&node.body, kForStops, "for", seg.line);
    --loop_depth_;
    if (!kw) return std::unexpected(kw.error());
    // The body runs again from where it ends, so it must end where it began
    // (a JavaScript '/' that might start a regex is the only leeway).
    HtmlContext after = start;
    // Taking over js_regex_ok from the joined context makes the comparison below ignore that one
    // field, while a difference in any other field is an error.
    HtmlContext same_as_start = start;
    bool joined = Join(after, ctx_);
    same_as_start.js_regex_ok = after.js_regex_ok;
    if (!joined || after != same_as_start) {
      return Fail(seg.line, fmt::format("the body of {{% for %}} must end in the HTML context it "
                                        "starts in ({}), not in {}",
                                        Describe(start), Describe(ctx_)));
    }
    // `after` joins the start with the end of the body, so it covers a loop that runs zero times
    // as well.
    TokenCursor closer = TakeCloser();
    if (auto r = ExpectEnd(closer); !r) return r;
    if (*kw == "else") {
      // The else body runs in place of the loop, so it starts from the context in front of it. It
      // is parsed after loop_depth_ went down, so it does not count as inside this loop.
      ctx_ = start;
      auto end = ParseBody(&node.else_body, kEndFor, "for", seg.line);
      if (!end) return std::unexpected(end.error());
      // Starting from a filled optional makes JoinBranch compare at once rather than store the
      // first path.
      std::optional<HtmlContext> both = after;
      if (auto r = JoinBranch(both, ctx_, seg.line, "for"); !r) return r;
      after = *both;
      TokenCursor endfor = TakeCloser();
      if (auto r = ExpectEnd(endfor); !r) return r;
    }
    ctx_ = after;
    body->push_back(std::move(node));
    return {};
  }

  // A set writes no output, so it leaves the context alone and may stand anywhere, inside a script
  // or an attribute too.
  Void ParseSet(const Segment& seg, TokenCursor& cur, Body* body) {
    auto name = ExpectName(cur, "{% set %}");
    if (!name) return std::unexpected(name.error());
    if (!cur.IsPunct("=")) {
      return Fail(seg.line, fmt::format("expected \"=\", found {}", DescribeToken(cur.Peek())));
    }
    cur.Next();
    auto value = ParseExpression(cur, Scope());
    if (!value) return std::unexpected(value.error());
    if (auto r = ExpectEnd(cur); !r) return r;
    Node& n = body->emplace_back();
    n.kind = Node::Kind::kSet;
    n.line = seg.line;
    n.text = std::move(*name);
    n.expr = std::move(*value);
    return {};
  }

  Void ParseInclude(const Segment& seg, TokenCursor& cur, Body* body) {
    auto target = ExpectString(cur, "{% include %}");
    if (!target) return std::unexpected(target.error());
    if (auto r = ExpectEnd(cur); !r) return r;
    // The included file is parsed on its own from a fresh context, so its escaping is right only
    // if it is inserted in HTML text.
    if (auto r = RequireText(seg.line, "{% include %}"); !r) return r;
    Node& n = body->emplace_back();
    n.kind = Node::Kind::kInclude;
    n.line = seg.line;
    // Only the name is recorded; the renderer follows the node's `target`, which has to be filled
    // in between parsing and rendering.
    n.text = std::move(*target);
    return {};
  }

  Void ParseBlock(const Segment& seg, TokenCursor& cur, Body* body) {
    auto name = ExpectName(cur, "{% block %}");
    if (!name) return std::unexpected(name.error());
    if (auto r = ExpectEnd(cur); !r) return r;
    // A block's body may be replaced by one from another file, so both its ends are pinned to HTML
    // text. Any definition then fits in the place of any other.
    if (auto r = RequireText(seg.line, "{% block %}"); !r) return r;
    Node node;
    node.kind = Node::Kind::kBlock;
    node.line = seg.line;
    node.text = std::move(*name);
    ++block_depth_;
    auto kw = ParseBody(&node.body, kEndBlock, "block", seg.line);
    --block_depth_;
    if (!kw) return std::unexpected(kw.error());
    // A successful ParseBody leaves pos_ on the closing tag, so it has to be read before
    // TakeCloser moves on.
    int end_line = segs_[pos_].line;
    if (ctx_.state != HtmlState::kText) {
      return Fail(end_line, fmt::format("block \"{}\" ends inside {}", node.text, Describe(ctx_)));
    }
    TokenCursor closer = TakeCloser();
    // The name after endblock is optional, but if given it must match: `{% endblock b %}` does not
    // close block "a".
    if (closer.Peek().kind == Token::Kind::kIdent) {
      if (closer.Peek().text != node.text) {
        return Fail(end_line, fmt::format("{{% endblock {} %}} closes block \"{}\"",
                                          closer.Peek().text, node.text));
      }
      closer.Next();
    }
    if (auto r = ExpectEnd(closer); !r) return r;
    body->push_back(std::move(node));
    return {};
  }

  Void ParseDefine(const Segment& seg, TokenCursor& cur) {
    auto name = ExpectString(cur, "{% define %}");
    if (!name) return std::unexpected(name.error());
    if (auto r = ExpectEnd(cur); !r) return r;
    auto t = std::make_unique<Template>();
    t->name = std::move(*name);
    t->file = std::string(name_);
    // A define may stand in the middle of markup, for instance inside an open <script>. Its body
    // starts from a fresh context, and the surrounding one is put back afterwards as if the define
    // were not there.
    const HtmlContext saved_ctx = ctx_;
    const int saved_loops = loop_depth_;
    const int saved_blocks = block_depth_;
    ctx_ = HtmlContext();
    loop_depth_ = block_depth_ = 0;
    auto kw = ParseBody(&t->body, kEndDefine, "define", seg.line);
    if (!kw) return std::unexpected(kw.error());
    int end_line = segs_[pos_].line;
    if (ctx_.state != HtmlState::kText) {
      return Fail(end_line, fmt::format("define \"{}\" ends inside {}", t->name, Describe(ctx_)));
    }
    TokenCursor closer = TakeCloser();
    if (auto r = ExpectEnd(closer); !r) return r;
    ctx_ = saved_ctx;
    loop_depth_ = saved_loops;
    block_depth_ = saved_blocks;
    // A define has its own block table, so it may use a block name that the file itself also uses.
    if (auto r = CollectBlocks(t->body, t.get()); !r) return r;
    out_.defines.push_back(std::move(t));
    return {};
  }

  Void RequireText(int line, std::string_view what) {
    if (ctx_.state == HtmlState::kText) return {};
    return Fail(line, fmt::format("{} must stand in HTML text, not in {}", what, Describe(ctx_)));
  }

  // Rejects leftover tokens, such as the `b` in `{% include "a" b %}`. It reports the line of the
  // token, which may lie below the start of a tag that spans lines.
  Void ExpectEnd(TokenCursor& cur) {
    if (cur.AtEnd()) return {};
    return Fail(cur.Peek().line, fmt::format("unexpected {}", DescribeToken(cur.Peek())));
  }

  lv::Result<std::string> ExpectString(TokenCursor& cur, std::string_view tag) {
    const Token& t = cur.Next();
    // A variable is refused here, so the names that a file extends, includes or defines are known
    // without rendering it.
    if (t.kind == Token::Kind::kLiteral && t.literal.is_text())
      return std::string(t.literal.text());
    return Fail(t.line,
                fmt::format("{} needs a quoted template name, found {}", tag, DescribeToken(t)));
  }

  lv::Result<std::string> ExpectName(TokenCursor& cur, std::string_view tag) {
    const Token& t = cur.Next();
    if (t.kind == Token::Kind::kIdent && !IsReservedWord(t.text)) return t.text;
    return Fail(t.line, fmt::format("{} needs a name, found {}", tag, DescribeToken(t)));
  }

  // Records every block of a finished body; node addresses are now stable.
  Void CollectBlocks(const Body& body, Template* t) {
    for (const Node& n : body) {
      // The table points at nodes inside vectors, which move as these grow, so it is filled only
      // after the parse. A name may occur once per template, even if the two blocks stand in
      // different branches of an if.
      if (n.kind == Node::Kind::kBlock && !t->blocks.emplace(n.text, &n).second) {
        return Fail(n.line, fmt::format("block \"{}\" is defined twice", n.text));
      }
      for (const IfBranch& b : n.branches) {
        if (auto r = CollectBlocks(b.body, t); !r) return r;
      }
      // Blocks may nest inside blocks and loops, so both bodies of every node are searched.
      if (auto r = CollectBlocks(n.body, t); !r) return r;
      if (auto r = CollectBlocks(n.else_body, t); !r) return r;
    }
    return {};
  }

  std::string_view name_;
  std::vector<Segment> segs_;
  const FunctionTable& functions_;
  size_t pos_ = 0;
  // The HTML context right after the last text or output parsed.
  HtmlContext ctx_;
  int loop_depth_ = 0;   // enclosing {% for %}, for `loop`
  int block_depth_ = 0;  // enclosing {% block %}, for super()
  // ParseBody calls now running, the top level included.
  int nesting_ = 0;
  bool child_ = false;  // the file starts with {% extends %}
  ParsedFile out_;
};

}  // namespace

lv::Result<ParsedFile> ParseFile(std::string_view name, std::string_view source,
                                 const FunctionTable& functions) {
  // The segments hold views into `source`, so it has to stay alive until Run() returns.
  auto segs = Lex(name, source);
  if (!segs) return std::unexpected(segs.error());
  return Parser(name, std::move(*segs), functions).Run();
}

}  // namespace lv::tmpl::internal
