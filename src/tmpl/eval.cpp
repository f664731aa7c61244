/*
 * Computes the value of an expression tree during a render, reading names from a stack of local
 * variables laid over the render data. Eval wraps the environment in an Evaluator, which walks the
 * tree recursively and passes the first error straight up. Operators work through free helpers
 * that know nothing of files or lines; the Evaluator's methods turn their plain messages into
 * located errors. Scope keeps locals of nested frames in one vector, so Open and Close must be
 * paired in reverse order, each Close getting the token its own Open returned.
 */
#include "tmpl/eval.h"

#include <fmt/format.h>

#include <array>
#include <compare>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace lv::tmpl::internal {

// Walks backwards through the variables of every frame, so an inner variable hides an outer one of
// the same name.
Value Scope::Lookup(std::string_view name) const {
  for (auto it = vars_.rbegin(); it != vars_.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  // Being present is what counts: a key that `data` holds with a null value still hides the same
  // key in `base`.
  for (const nlohmann::json* source : {&data_, base_}) {
    if (source == nullptr || !source->is_object()) continue;
    auto it = source->find(name);
    if (it != source->end()) return Value::Ref(*it);
  }
  return Value();
}

// Searches only from frame_ up, so setting a name that an outer frame also has adds a second entry
// that hides the outer one until this frame is closed or cleared.
void Scope::Set(std::string_view name, Value value) {
  for (size_t i = vars_.size(); i-- > frame_;) {
    if (vars_[i].first == name) {
      vars_[i].second = std::move(value);
      return;
    }
  }
  vars_.emplace_back(name, std::move(value));
}

// The token is the start of the enclosing frame. With 3 variables and frame_ at 1, Open returns 1
// and moves frame_ to 3; Close(1) then erases from index 3 on and puts frame_ back to 1.
size_t Scope::Open() {
  size_t token = frame_;
  frame_ = vars_.size();
  return token;
}

void Scope::Close(size_t token) {
  // Must run before frame_ is restored, or the enclosing frame's variables would be erased too.
  Clear();
  frame_ = token;
}

void Scope::Clear() {
  vars_.erase(vars_.begin() + static_cast<std::ptrdiff_t>(frame_), vars_.end());
}

namespace {

using Int128 = __int128;
using OpResult = std::expected<Value, std::string>;

// 128 bits hold both the signed and the unsigned 64-bit range, so mixed operands need no sign
// conversion. Floats and non-numbers give nullopt, which callers use to leave the integer path.
std::optional<Int128> AsInt(const Value& v) {
  if (v.type() == Value::Type::kInt) return v.int_value();
  if (v.type() == Value::Type::kUint) return v.uint_value();
  return std::nullopt;
}

double AsDouble(const Value& v) {
  switch (v.type()) {
    case Value::Type::kInt:
      return static_cast<double>(v.int_value());
    case Value::Type::kUint:
      return static_cast<double>(v.uint_value());
    default:
      return v.float_value();
  }
}

// Prefers Int and uses Uint only above INT64_MAX: 9223372036854775807 + 1 becomes the Uint
// 9223372036854775808. Anything below INT64_MIN or above UINT64_MAX is an error, never a wrapped
// number.
OpResult Narrow(Int128 x) {
  if (x >= INT64_MIN && x <= INT64_MAX) return Value::Int(static_cast<int64_t>(x));
  if (x > 0 && x <= static_cast<Int128>(UINT64_MAX)) return Value::Uint(static_cast<uint64_t>(x));
  return std::unexpected("integer overflow");
}

std::string_view OpName(BinaryOp op) {
  switch (op) {
    case BinaryOp::kAdd:
      return "+";
    case BinaryOp::kSub:
      return "-";
    case BinaryOp::kMul:
      return "*";
    case BinaryOp::kDiv:
      return "/";
    case BinaryOp::kMod:
      return "%";
    default:
      return "?";
  }
}

// Two integers give an integer, and one float operand makes the result a float: 7 / 2 is 3, but 7
// / 2.0 is 3.5.
OpResult Arithmetic(BinaryOp op, const Value& l, const Value& r) {
  if (!l.is_number() || !r.is_number()) {
    if (op == BinaryOp::kAdd && l.is_text() && r.is_text()) {
      return std::unexpected("+ adds numbers; join texts with ~");
    }
    return std::unexpected(
        fmt::format("cannot apply {} to {} and {}", OpName(op), l.TypeName(), r.TypeName()));
  }
  auto a = AsInt(l);
  auto b = AsInt(r);
  if (a && b) {
    Int128 x = 0;
    switch (op) {
      case BinaryOp::kAdd:
        x = *a + *b;
        break;
      case BinaryOp::kSub:
        x = *a - *b;
        break;
      case BinaryOp::kMul:
        // Sums and differences of 64-bit values fit in Int128, but the product of two values near
        // UINT64_MAX approaches 2^128 and does not, so this must be caught before Narrow sees it.
        if (__builtin_mul_overflow(*a, *b, &x)) return std::unexpected("integer overflow");
        break;
      default:
        if (*b == 0) return std::unexpected("division by zero");
        // Truncates toward zero, and the remainder takes the sign of the left operand: -7 / 2 is
        // -3 and -7 % 2 is -1.
        x = op == BinaryOp::kDiv ? *a / *b : *a % *b;
        break;
    }
    return Narrow(x);
  }
  double x = AsDouble(l);
  double y = AsDouble(r);
  switch (op) {
    case BinaryOp::kAdd:
      return Value::Float(x + y);
    case BinaryOp::kSub:
      return Value::Float(x - y);
    case BinaryOp::kMul:
      return Value::Float(x * y);
    case BinaryOp::kDiv:
      // Makes float division by zero an error, as for integers, instead of an infinity or NaN.
      if (y == 0) return std::unexpected("division by zero");
      return Value::Float(x / y);
    default:
      return std::unexpected("% needs integers");
  }
}

// <0, 0, >0 as l is less than, equal to or greater than r.
std::expected<int, std::string> Order(const Value& l, const Value& r) {
  if (l.is_number() && r.is_number()) {
    auto a = AsInt(l);
    auto b = AsInt(r);
    // Integers are compared exactly. As doubles, 9007199254740993 and 9007199254740992 would come
    // out equal.
    if (a && b) return *a < *b ? -1 : *a > *b ? 1 : 0;
    double x = AsDouble(l);
    double y = AsDouble(r);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (l.is_text() && r.is_text()) {
    // Compares bytes, not numbers or a language's alphabet: "10" sorts before "9", and "Z" before
    // "a".
    int c = l.text().compare(r.text());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return std::unexpected(fmt::format("cannot compare {} with {}", l.TypeName(), r.TypeName()));
}

// Takes the container first, the reverse of how `item in container` is written. A null container
// holds nothing, so testing a missing variable is false, not an error.
std::expected<bool, std::string> Contains(const Value& container, const Value& item) {
  if (container.is_null()) return false;
  if (container.is_text()) {
    if (!item.is_text()) {
      return std::unexpected(fmt::format("cannot look for {} in text", item.TypeName()));
    }
    return container.text().find(item.text()) != std::string_view::npos;
  }
  const nlohmann::json* c = container.container();
  if (c == nullptr) return std::unexpected(fmt::format("cannot look in {}", container.TypeName()));
  // A map is searched by key, not by value, and an item that is not text cannot be a key.
  if (c->is_object()) return item.is_text() && c->find(item.text()) != c->end();
  for (const nlohmann::json& element : *c) {
    if (Value::Ref(element).Equals(item)) return true;
  }
  return false;
}

// base.name / base[key]: a member of a map or list, null when absent.
Value Member(const Value& base, const Value* key, std::string_view name) {
  const nlohmann::json* c = base.container();
  // Looking inside null or a scalar gives null again, so a.b.c is null, not an error, when a.b is
  // missing.
  if (c == nullptr) return Value();
  if (c->is_object()) {
    if (key != nullptr) {
      if (!key->is_text()) return Value();
      name = key->text();
    }
    auto it = c->find(name);
    return it == c->end() ? Value() : Value::Ref(*it, base.owner());
  }
  if (key == nullptr || key->type() != Value::Type::kInt) return Value();
  int64_t i = key->int_value();
  // A list of 3 answers to 0, 1 and 2; other indexes give null. The sign is tested first because
  // the cast would turn a negative index into a huge one.
  if (i < 0 || static_cast<uint64_t>(i) >= c->size()) return Value();
  return Value::Ref((*c)[static_cast<size_t>(i)], base.owner());
}

// Keeps only a reference to the environment, so it must not outlive the call that supplied it.
class Evaluator {
 public:
  explicit Evaluator(const EvalEnv& env) : env_(env) {}

  lv::Result<Value> Eval(const Expr& e) {
    switch (e.kind) {
      case Expr::Kind::kLiteral:
        return e.literal;
      case Expr::Kind::kVar:
        return env_.scope->Lookup(e.name);
      case Expr::Kind::kAttr: {
        auto base = Eval(*e.lhs);
        if (!base) return base;
        return Member(*base, nullptr, e.name);
      }
      case Expr::Kind::kIndex: {
        auto base = Eval(*e.lhs);
        if (!base) return base;
        auto key = Eval(*e.rhs);
        if (!key) return key;
        return Member(*base, &*key, {});
      }
      case Expr::Kind::kCall:
        return Call(e);
      case Expr::Kind::kNot: {
        auto v = Eval(*e.lhs);
        if (!v) return v;
        return Value::Bool(!v->Truthy());
      }
      case Expr::Kind::kNeg:
        return Negate(e);
      case Expr::Kind::kBinary:
        return Binary(e);
      case Expr::Kind::kLoop:
        return Loop(e);
    }
    return Value();
  }

 private:
  std::unexpected<Error> Fail(int line, std::string_view what) const {
    return lv::Fail(fmt::format("{}:{}: {}", env_.file, line, what));
  }

  lv::Result<Value> Call(const Expr& e) {
    const size_t n = e.args.size();
    std::array<Value, 4> few;  // most calls: no allocation for the arguments
    // Stays empty for up to 4 arguments; with 5, it holds all of them and `few` goes unused.
    std::vector<Value> many(n > few.size() ? n : 0);
    std::span<Value> args =
        n > few.size() ? std::span<Value>(many) : std::span<Value>(few.data(), n);
    for (size_t i = 0; i < n; ++i) {
      auto v = Eval(*e.args[i]);
      if (!v) return v;
      args[i] = std::move(*v);
    }
    // Tested after the arguments are evaluated, so an error in an argument is reported first.
    if (!e.fn->fn) return Fail(e.line, fmt::format("function \"{}\" is empty", e.name));
    auto result = e.fn->fn(std::span<const Value>(args));
    if (!result) {
      return std::unexpected(Error::Wrap(fmt::format("{}:{}", env_.file, e.line), result.error()));
    }
    return result;
  }

  lv::Result<Value> Negate(const Expr& e) {
    auto v = Eval(*e.lhs);
    if (!v) return v;
    if (auto i = AsInt(*v)) {
      // Goes through Narrow because the result may change type: negating INT64_MIN gives the Uint
      // 9223372036854775808.
      auto r = Narrow(-*i);
      if (!r) return Fail(e.line, r.error());
      return *r;
    }
    if (v->type() == Value::Type::kFloat) return Value::Float(-v->float_value());
    return Fail(e.line, fmt::format("cannot negate {}", v->TypeName()));
  }

  lv::Result<Value> Binary(const Expr& e) {
    auto l = Eval(*e.lhs);
    if (!l) return l;
    // and/or give back the deciding operand, so `a or "default"` works.
    if (e.op == BinaryOp::kAnd && !l->Truthy()) return l;
    if (e.op == BinaryOp::kOr && l->Truthy()) return l;
    auto r = Eval(*e.rhs);
    // For and/or, the left operand has not decided by now, so the right one is the result as it
    // stands, not turned into a Bool.
    if (!r || e.op == BinaryOp::kAnd || e.op == BinaryOp::kOr) return r;
    switch (e.op) {
      case BinaryOp::kEq:
        return Value::Bool(l->Equals(*r));
      case BinaryOp::kNe:
        return Value::Bool(!l->Equals(*r));
      case BinaryOp::kLt:
      case BinaryOp::kLe:
      case BinaryOp::kGt:
      case BinaryOp::kGe: {
        auto c = Order(*l, *r);
        if (!c) return Fail(e.line, c.error());
        bool b = e.op == BinaryOp::kLt   ? *c < 0
                 : e.op == BinaryOp::kLe ? *c <= 0
                 : e.op == BinaryOp::kGt ? *c > 0
                                         : *c >= 0;
        return Value::Bool(b);
      }
      case BinaryOp::kIn:
      case BinaryOp::kNotIn: {
        auto found = Contains(*r, *l);
        if (!found) return Fail(e.line, found.error());
        // For kNotIn the right side is false, so an item that was not found gives false == false,
        // which is true.
        return Value::Bool(*found == (e.op == BinaryOp::kIn));
      }
      case BinaryOp::kConcat: {
        std::string s;
        l->AppendText(&s);
        r->AppendText(&s);
        // Checked at every ~, so a long chain fails at the first join past the limit; exactly
        // max_text bytes still pass.
        if (s.size() > env_.max_text) {
          return Fail(e.line, fmt::format("text longer than {} bytes", env_.max_text));
        }
        return Value::Text(std::move(s));
      }
      default: {
        auto v = Arithmetic(e.op, *l, *r);
        if (!v) return Fail(e.line, v.error());
        return *v;
      }
    }
  }

  lv::Result<Value> Loop(const Expr& e) {
    const auto& loops = env_.scope->loops();
    if (loops.empty()) return Fail(e.line, "loop outside {% for %}");
    // The last entry is the innermost loop. On the final pass over 3 items its index is 2, so
    // loop.index is 3, loop.index0 is 2 and loop.last is true.
    const LoopState& s = loops.back();
    switch (e.loop_attr) {
      case LoopAttr::kIndex:
        return Value::Uint(s.index + 1);
      case LoopAttr::kIndex0:
        return Value::Uint(s.index);
      case LoopAttr::kFirst:
        return Value::Bool(s.index == 0);
      case LoopAttr::kLast:
        return Value::Bool(s.index + 1 == s.length);
      case LoopAttr::kLength:
        return Value::Uint(s.length);
    }
    return Value();
  }

  const EvalEnv& env_;
};

}  // namespace

lv::Result<Value> Eval(const Expr& e, const EvalEnv& env) { return Evaluator(env).Eval(e); }

}  // namespace lv::tmpl::internal
