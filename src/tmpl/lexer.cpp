/*
 * Cuts a template source into an ordered list of segments in one left-to-right scan. Each round
 * finds the next opener, files the text before it, then lets the comment skipper or the tag lexer
 * move the shared position past the closer. The line counter travels with that position, so a
 * newline passed over has to be counted exactly once, whichever step passes it. A trim mark on a
 * closer is kept in a flag and acted on when the text after it is added.
 */
#include "tmpl/lexer.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace lv::tmpl::internal {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }

int CountLines(std::string_view s) {
  return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

class Lexer {
 public:
  Lexer(std::string_view name, std::string_view src) : name_(name), src_(src) {}

  lv::Result<std::vector<Segment>> Run() {
    while (pos_ < src_.size()) {
      size_t open = FindOpener(pos_);
      // The dash is looked at before any token is read, so `{{-5}}` trims and holds 5, while `{{
      // -5 }}` holds a minus sign and 5.
      bool trim_before = open + 2 < src_.size() && src_[open + 2] == '-';
      // Runs even when the text is empty: between two adjacent tags it clears a pending trim,
      // which would otherwise reach past the second tag.
      AddText(src_.substr(pos_, open - pos_), trim_before);
      if (open == src_.size()) break;
      pos_ = open + (trim_before ? 3 : 2);
      // FindOpener returns a position before the end only if a second character follows, so this
      // read stays in range.
      char kind = src_[open + 1];
      lv::Result<void> r = kind == '#' ? SkipComment() : LexTag(kind == '{');
      if (!r) return std::unexpected(r.error());
    }
    return std::move(segments_);
  }

 private:
  std::unexpected<Error> Fail(int line, std::string_view what) const {
    return lv::Fail(fmt::format("{}:{}: {}", name_, line, what));
  }

  // Position of the next "{{", "{%" or "{#" at or after `from`, or the end.
  size_t FindOpener(size_t from) const {
    // A '{' followed by anything else, as in `a{b}`, stays part of the text and the search resumes
    // one byte later.
    for (size_t i = src_.find('{', from); i != std::string_view::npos; i = src_.find('{', i + 1)) {
      if (i + 1 < src_.size() && (src_[i + 1] == '{' || src_[i + 1] == '%' || src_[i + 1] == '#')) {
        return i;
      }
    }
    return src_.size();
  }

  void AddText(std::string_view text, bool trim_end) {
    int line = line_;
    line_ += CountLines(text);
    if (trim_next_) {
      size_t start = 0;
      while (start < text.size() && IsSpace(text[start])) ++start;
      line += CountLines(text.substr(0, start));
      text.remove_prefix(start);
      trim_next_ = false;
    }
    if (trim_end) {
      while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    }
    if (text.empty()) return;
    Segment seg;
    seg.kind = Segment::Kind::kText;
    seg.line = line;
    seg.text = text;
    segments_.push_back(std::move(seg));
  }

  lv::Result<void> SkipComment() {
    int line = line_;
    // The search starts behind the opener, so `{#}` does not close itself. The first `#}` ends the
    // comment, so comments do not nest.
    size_t close = src_.find("#}", pos_);
    if (close == std::string_view::npos) return Fail(line, "unclosed comment {#");
    // The position test keeps one dash from counting twice: in `{#-#}` the opener has already used
    // it and the text after is not trimmed, while `{#--#}` trims on both sides.
    trim_next_ = close > pos_ && src_[close - 1] == '-';
    line_ += CountLines(src_.substr(pos_, close - pos_));
    pos_ = close + 2;
    return {};
  }

  lv::Result<void> LexTag(bool output) {
    Segment seg;
    seg.kind = output ? Segment::Kind::kOutput : Segment::Kind::kTag;
    seg.line = line_;
    const char closer = output ? '}' : '%';
    for (;;) {
      while (pos_ < src_.size() && IsSpace(src_[pos_])) {
        if (src_[pos_++] == '\n') ++line_;
      }
      if (pos_ >= src_.size()) return Fail(seg.line, output ? "unclosed {{" : "unclosed {%");
      std::string_view rest = src_.substr(pos_);
      // Closers are tested before NextToken, which would take the '-' of `-}}` or the '%' of `%}`
      // for an operator. A `}}` inside quotes is not seen here, because LexString consumes the
      // whole literal.
      if (rest.size() >= 3 && rest[0] == '-' && rest[1] == closer && rest[2] == '}') {
        trim_next_ = true;
        pos_ += 3;
        break;
      }
      if (rest.size() >= 2 && rest[0] == closer && rest[1] == '}') {
        pos_ += 2;
        break;
      }
      auto token = NextToken();
      if (!token) return std::unexpected(token.error());
      seg.tokens.push_back(std::move(*token));
    }
    // The kEnd token keeps the list from being empty, even for `{{ }}`; the parser reads the front
    // token without checking.
    Token end;
    end.line = line_;
    seg.tokens.push_back(std::move(end));
    segments_.push_back(std::move(seg));
    return {};
  }

  // A token of `kind` whose text is the next `length` bytes.
  Token Take(Token::Kind kind, size_t length) {
    Token t;
    t.kind = kind;
    t.line = line_;
    t.text.assign(src_.data() + pos_, length);
    pos_ += length;
    return t;
  }

  lv::Result<Token> NextToken() {
    char c = src_[pos_];
    if (IsIdentStart(c)) {
      size_t end = pos_;
      while (end < src_.size() && IsIdentChar(src_[end])) ++end;
      return Take(Token::Kind::kIdent, end - pos_);
    }
    if (IsDigit(c)) return LexNumber();
    if (c == '"' || c == '\'') return LexString();
    static constexpr std::string_view kTwo[] = {"==", "!=", "<=", ">="};
    // Pairs go before single characters, or `<=` would come out as '<' and '='.
    for (std::string_view op : kTwo) {
      if (src_.substr(pos_, 2) == op) return Take(Token::Kind::kPunct, 2);
    }
    if (std::string_view("<>=+-*/%~|.,()[]").find(c) != std::string_view::npos) {
      return Take(Token::Kind::kPunct, 1);
    }
    // A control byte or one byte of a multi-byte UTF-8 character cannot be shown alone, so it is
    // reported in hex. Such bytes are accepted inside text literals.
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
      return Fail(line_, fmt::format("unexpected byte 0x{:02x}", static_cast<unsigned char>(c)));
    }
    return Fail(line_, fmt::format("unexpected character '{}'", c));
  }

  lv::Result<Token> LexNumber() {
    Token t;
    t.line = line_;
    size_t start = pos_;
    while (pos_ < src_.size() && IsDigit(src_[pos_])) ++pos_;
    // The dot belongs to the number only if a digit follows: `1.5` is one literal, `1.` is the
    // literal 1 and then a '.'.
    bool is_float = pos_ + 1 < src_.size() && src_[pos_] == '.' && IsDigit(src_[pos_ + 1]);
    if (is_float) {
      ++pos_;
      while (pos_ < src_.size() && IsDigit(src_[pos_])) ++pos_;
    }
    // Stops `12px` or `1e5` from splitting into a number and a name.
    if (pos_ < src_.size() && IsIdentChar(src_[pos_])) return Fail(line_, "malformed number");
    const char* first = src_.data() + start;
    const char* last = src_.data() + pos_;
    t.kind = Token::Kind::kLiteral;
    if (is_float) {
      double d = 0;
      if (std::from_chars(first, last, d).ec != std::errc()) return Fail(line_, "malformed number");
      t.literal = Value::Float(d);
    } else {
      uint64_t n = 0;
      // Fails above 18446744073709551615, the largest uint64_t. A sign never gets here, as '-' is
      // a token of its own.
      if (std::from_chars(first, last, n).ec != std::errc()) return Fail(line_, "number too large");
      t.literal = Value::Uint(n);
    }
    return t;
  }

  lv::Result<Token> LexString() {
    Token t;
    t.line = line_;
    const char quote = src_[pos_++];
    std::string value;
    for (;;) {
      // Names the line of the opening quote, since a literal may run over several lines and line_
      // may be far below it by now.
      if (pos_ >= src_.size()) return Fail(t.line, "unterminated text literal");
      char c = src_[pos_++];
      if (c == quote) break;
      if (c == '\n') ++line_;
      if (c != '\\') {
        value += c;
        continue;
      }
      if (pos_ >= src_.size()) return Fail(t.line, "unterminated text literal");
      switch (char e = src_[pos_++]) {
        case 'n':
          value += '\n';
          break;
        case 't':
          value += '\t';
          break;
        case 'r':
          value += '\r';
          break;
        case '\\':
        case '"':
        case '\'':
          value += e;
          break;
        default:
          return Fail(line_, fmt::format("unknown escape \\{} in a text literal", e));
      }
    }
    t.kind = Token::Kind::kLiteral;
    t.literal = Value::Text(std::move(value));
    return t;
  }

  std::string_view name_;
  std::string_view src_;
  size_t pos_ = 0;
  int line_ = 1;
  bool trim_next_ = false;  // the previous tag ended with "-}}", "-%}" or "-#}"
  std::vector<Segment> segments_;
};

}  // namespace

lv::Result<std::vector<Segment>> Lex(std::string_view name, std::string_view source) {
  return Lexer(name, source).Run();
}

}  // namespace lv::tmpl::internal
