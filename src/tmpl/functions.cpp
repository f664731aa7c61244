/*
 * Implements the functions that templates can call and registers them in a FunctionTable. Each
 * built-in reads its arguments by position, checks their types where they matter, and returns
 * either a Value or an error that names the function. None of them checks how many arguments it
 * got: AddBuiltins records the exact count beside each function, and that count has to be enforced
 * before the call, or the indexing would run past the span.
 */
#include "tmpl/functions.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace lv::tmpl::internal {
namespace {

using Args = std::span<const Value>;

// Puts the function's name in front of the message, as in "len: expects text, ...". The result
// converts to the error side of whichever Result the caller returns.
std::unexpected<Error> ArgError(std::string_view fn, std::string_view what) {
  return lv::Fail(fmt::format("{}: {}", fn, what));
}

// An integer argument within int64's range.
lv::Result<int64_t> IntArg(std::string_view fn, const Value& v) {
  if (v.type() == Value::Type::kInt) return v.int_value();
  if (v.type() == Value::Type::kUint) return ArgError(fn, "integer out of range");
  return ArgError(fn, fmt::format("expects an integer, got {}", v.TypeName()));
}

// Code points are counted by their first bytes; a stray continuation byte
// at the start counts as one, so malformed text is still cut somewhere.
size_t NextCodePoint(std::string_view s, size_t i) {
  // Needs i < s.size(). The increment comes before the test, so each call moves on by at least one
  // byte and the loops built on it end.
  for (++i; i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;) ++i;
  return i;
}

size_t CountCodePoints(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i = NextCodePoint(s, i)) ++n;
  return n;
}

// Start and length count code points, not bytes: for "a中b" with start 1 and length 1, i goes 0 to
// 1, then 1 to 4, and the three bytes of 中 are returned. Both loops stop at the end of the text,
// so a start beyond it gives an empty view and a long length is cut short.
std::string_view CodePointSlice(std::string_view s, int64_t start, int64_t length) {
  size_t i = 0;
  for (int64_t skipped = 0; i < s.size() && skipped < start; ++skipped) i = NextCodePoint(s, i);
  size_t from = i;
  for (int64_t taken = 0; i < s.size() && taken < length; ++taken) i = NextCodePoint(s, i);
  return s.substr(from, i - from);
}

lv::Result<Value> AddOrSubtract(std::string_view fn, Args args, bool subtract) {
  auto a = IntArg(fn, args[0]);
  if (!a) return std::unexpected(a.error());
  auto b = IntArg(fn, args[1]);
  if (!b) return std::unexpected(b.error());
  int64_t r = 0;
  // The builtins report a wrapped result instead of relying on signed overflow, which is undefined
  // in C++.
  bool overflow =
      subtract ? __builtin_sub_overflow(*a, *b, &r) : __builtin_add_overflow(*a, *b, &r);
  if (overflow) return ArgError(fn, "integer overflow");
  return Value::Int(r);
}

// Rounds down to whole hours and drops leftover minutes: 119 gives "1 小时", 1450 gives "1 天", and
// 1500 is 25 hours and gives "1 天 1 小时".
std::string FormatTTL(int64_t minutes) {
  if (minutes <= 0) return "即将过期";
  if (minutes < 60) return fmt::format("{} 分钟", minutes);
  int64_t hours = minutes / 60;
  if (hours < 24) return fmt::format("{} 小时", hours);
  int64_t days = minutes / 1440;
  if (hours == days * 24) return fmt::format("{} 天", days);
  return fmt::format("{} 天 {} 小时", days, hours % 24);
}

lv::Result<Value> FormatCount(Args args) {
  const Value& v = args[0];
  // Handled before IntArg, which refuses every kUint.
  if (v.type() == Value::Type::kUint) {
    return Value::Text(fmt::format("{:.1f}亿", static_cast<double>(v.uint_value()) / 1e8));
  }
  auto n = IntArg("formatCount", v);
  if (!n) return std::unexpected(n.error());
  // Negative numbers also take this branch and are printed in full. From 10000 on the number is
  // scaled, so 12345 becomes "1.2万".
  if (*n < 10000) return Value::Text(fmt::format("{}", *n));
  if (*n > 99999999) return Value::Text(fmt::format("{:.1f}亿", static_cast<double>(*n) / 1e8));
  return Value::Text(fmt::format("{:.1f}万", static_cast<double>(*n) / 1e4));
}

// A non-negative integer argument, as the value it is.
lv::Result<Value> UnsignedArg(std::string_view fn, const Value& v) {
  if (v.type() == Value::Type::kUint || (v.type() == Value::Type::kInt && v.int_value() >= 0)) {
    return v;
  }
  if (v.type() == Value::Type::kInt) {
    return ArgError(fn, fmt::format("expects an unsigned integer, got {}", v.int_value()));
  }
  return ArgError(fn, fmt::format("expects an unsigned integer, got {}", v.TypeName()));
}

// Goes through UnsignedArg rather than IntArg, so a kUint is turned into text instead of being
// refused as out of range.
lv::Result<Value> Str(Args args) {
  auto n = UnsignedArg("str", args[0]);
  if (!n) return n;
  return Value::Text(n->ToText());
}

lv::Result<Value> DerefUint(Args args) {
  if (args[0].is_null()) return Value::Int(0);
  return UnsignedArg("derefUint", args[0]);
}

// Text that is already marked comes back unchanged and null becomes empty HTML; numbers, lists and
// maps are errors, not converted.
lv::Result<Value> SafeHTML(Args args) {
  const Value& v = args[0];
  if (v.is_safe_html()) return v;
  if (v.is_null()) return Value::SafeHTML("");
  if (!v.is_text()) return ArgError("safeHTML", fmt::format("expects text, got {}", v.TypeName()));
  return Value::MarkSafeHTML(v);
}

lv::Result<Value> Substr(Args args) {
  const Value& s = args[0];
  if (!s.is_text() && !s.is_null()) {
    return ArgError("substr", fmt::format("expects text, got {}", s.TypeName()));
  }
  auto start = IntArg("substr", args[1]);
  if (!start) return std::unexpected(start.error());
  auto length = IntArg("substr", args[2]);
  if (!length) return std::unexpected(length.error());
  if (*start < 0) return ArgError("substr", fmt::format("negative start {}", *start));
  if (*length < 0) return ArgError("substr", fmt::format("negative length {}", *length));
  std::string_view text = s.is_null() ? std::string_view() : s.text();
  // The cut of trusted HTML is plain text again: it may have lost a closing tag.
  return Value::Text(std::string(CodePointSlice(text, *start, *length)));
}

lv::Result<Value> Json(Args args) {
  std::string out;
  args[0].AppendJson(&out);
  return Value::JsonText(std::move(out));
}

// Text is measured in code points, the same unit Substr cuts by, and containers by their number of
// entries. Null counts as 0, so an absent value needs no test in the template.
lv::Result<Value> Len(Args args) {
  const Value& v = args[0];
  if (v.is_null()) return Value::Int(0);
  if (v.is_text()) return Value::Uint(CountCodePoints(v.text()));
  if (v.container() != nullptr) return Value::Uint(v.container()->size());
  return ArgError("len", fmt::format("expects text, a list or a map, got {}", v.TypeName()));
}

}  // namespace

void AddBuiltins(FunctionTable* table) {
  // Stores the count as both minimum and maximum, which makes it exact. Adding a name that is
  // already in the table replaces the earlier entry.
  auto add = [table](std::string name, int args, Function fn) {
    (*table)[std::move(name)] = FunctionEntry{std::move(fn), args, args};
  };
  add("add", 2, [](Args a) { return AddOrSubtract("add", a, false); });
  add("subtract", 2, [](Args a) { return AddOrSubtract("subtract", a, true); });
  add("formatTTL", 1, [](Args a) -> lv::Result<Value> {
    auto m = IntArg("formatTTL", a[0]);
    if (!m) return std::unexpected(m.error());
    return Value::Text(FormatTTL(*m));
  });
  add("formatCount", 1, FormatCount);
  add("str", 1, Str);
  add("safeHTML", 1, SafeHTML);
  add("substr", 3, Substr);
  add("derefUint", 1, DerefUint);
  add("json", 1, Json);
  add("len", 1, Len);
}

}  // namespace lv::tmpl::internal
