/*
 * Builds template values from C++ data or JSON and converts them to text, JSON, truth values and
 * comparisons. The private kind_ decides where the content lives: in the scalar_ union, in text_,
 * or behind ref_ in a JSON node that owner_ may keep alive. Ref sorts JSON nodes into these kinds,
 * and type() folds the storage kinds back into the fewer types callers see. A new Kind therefore
 * has to be handled in each switch, some of which treat their default as text.
 */
#include "tmpl/value.h"

#include <fmt/format.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

namespace lv::tmpl {

Value Value::Bool(bool b) {
  Value v;
  v.kind_ = Kind::kBool;
  v.scalar_.b = b;
  return v;
}

Value Value::Int(int64_t n) {
  Value v;
  v.kind_ = Kind::kInt;
  v.scalar_.i = n;
  return v;
}

// Keeps one form per number: 9223372036854775807 still becomes kInt, 9223372036854775808 is the
// first kUint. Truthy and Equals rely on kUint never holding a smaller value.
Value Value::Uint(uint64_t n) {
  if (n <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return Int(static_cast<int64_t>(n));
  }
  Value v;
  v.kind_ = Kind::kUint;
  v.scalar_.u = n;
  return v;
}

Value Value::Float(double d) {
  Value v;
  v.kind_ = Kind::kFloat;
  v.scalar_.d = d;
  return v;
}

Value Value::Text(std::string text) {
  Value v;
  v.kind_ = Kind::kText;
  v.text_ = std::move(text);
  return v;
}

Value Value::SafeHTML(std::string html) {
  Value v = Text(std::move(html));
  v.kind_ = Kind::kSafeHTML;
  return v;
}

// Changes only the kind, so a text that refers to JSON keeps ref_ and owner_. A kSafeHTML value
// may thus have its content in either place.
Value Value::MarkSafeHTML(Value text) {
  text.kind_ = Kind::kSafeHTML;
  return text;
}

Value Value::JsonText(std::string json_text) {
  Value v = Text(std::move(json_text));
  v.kind_ = Kind::kJsonText;
  return v;
}

Value Value::Json(nlohmann::json j) {
  auto owned = std::make_shared<const nlohmann::json>(std::move(j));
  // Taken before the call because argument order is unspecified: owned could be emptied before
  // *owned is read. Moving the shared_ptr leaves the JSON node where it is, so ref stays valid.
  const nlohmann::json& ref = *owned;
  return Ref(ref, std::move(owned));
}

Value Value::Ref(const nlohmann::json& j) { return Ref(j, nullptr); }

Value Value::Ref(const nlohmann::json& j, std::shared_ptr<const void> owner) {
  using VT = nlohmann::json::value_t;
  // Scalars are copied and drop the owner; only texts, lists and maps keep the pointer. The JSON
  // parser stores non-negative integers as unsigned, so a parsed 42 goes through Uint and comes
  // out as kInt.
  switch (j.type()) {
    case VT::boolean:
      return Bool(j.get<bool>());
    case VT::number_integer:
      return Int(j.get<int64_t>());
    case VT::number_unsigned:
      return Uint(j.get<uint64_t>());
    case VT::number_float:
      return Float(j.get<double>());
    case VT::string:
    case VT::array:
    case VT::object: {
      Value v;
      v.kind_ = j.is_string() ? Kind::kRefText : j.is_array() ? Kind::kList : Kind::kMap;
      v.ref_ = &j;
      v.owner_ = std::move(owner);
      return v;
    }
    default:  // null, discarded, binary
      return Value();
  }
}

Value::Type Value::type() const {
  switch (kind_) {
    case Kind::kNull:
      return Type::kNull;
    case Kind::kBool:
      return Type::kBool;
    case Kind::kInt:
      return Type::kInt;
    case Kind::kUint:
      return Type::kUint;
    case Kind::kFloat:
      return Type::kFloat;
    case Kind::kText:
    case Kind::kJsonText:
    case Kind::kRefText:
      return Type::kText;
    case Kind::kSafeHTML:
      return Type::kSafeHTML;
    case Kind::kList:
      return Type::kList;
    case Kind::kMap:
      return Type::kMap;
  }
  return Type::kNull;
}

bool Value::is_text() const {
  return kind_ == Kind::kText || kind_ == Kind::kJsonText || kind_ == Kind::kRefText ||
         kind_ == Kind::kSafeHTML;
}

// Tests ref_ rather than kind_, since kSafeHTML can use either storage. The view points into the
// JSON node or into this Value's text_, so it must not outlive that storage.
std::string_view Value::text() const {
  if (ref_ != nullptr) return ref_->get_ref<const std::string&>();
  return text_;
}

bool Value::Truthy() const {
  switch (kind_) {
    case Kind::kNull:
      return false;
    case Kind::kBool:
      return scalar_.b;
    case Kind::kInt:
      return scalar_.i != 0;
    case Kind::kUint:
      return true;  // only values above int64's range are kUint
    case Kind::kFloat:
      return scalar_.d != 0;
    case Kind::kList:
    case Kind::kMap:
      return !ref_->empty();
    // The text kinds, judged only by length: the text "0" is true although the number 0 is false.
    default:
      return !text().empty();
  }
}

void Value::AppendText(std::string* out) const {
  auto sink = std::back_inserter(*out);
  switch (kind_) {
    case Kind::kNull:
      return;
    case Kind::kBool:
      out->append(scalar_.b ? "true" : "false");
      return;
    case Kind::kInt:
      fmt::format_to(sink, "{}", scalar_.i);
      return;
    case Kind::kUint:
      fmt::format_to(sink, "{}", scalar_.u);
      return;
    case Kind::kFloat:
      fmt::format_to(sink, "{}", scalar_.d);
      return;
    case Kind::kList:
    case Kind::kMap:
      AppendJson(out);
      return;
    default:
      out->append(text());
      return;
  }
}

std::string Value::ToText() const {
  if (ref_ == nullptr && is_text()) return text_;
  std::string s;
  AppendText(&s);
  return s;
}

void Value::AppendJson(std::string* out) const {
  constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
  switch (kind_) {
    case Kind::kNull:
      out->append("null");
      return;
    case Kind::kFloat:
      // JSON has no NaN or infinity, so these become null before AppendText could write them as
      // words.
      if (!std::isfinite(scalar_.d)) {
        out->append("null");
        return;
      }
      AppendText(out);
      return;
    case Kind::kBool:
    case Kind::kInt:
    case Kind::kUint:
      AppendText(out);
      return;
    case Kind::kRefText:
    case Kind::kList:
    case Kind::kMap:
      out->append(ref_->dump(-1, ' ', false, kReplace));
      return;
    // JSON text is quoted like other text here: [1] held as kJsonText comes out as "[1]", a string
    // and not a list.
    default:  // texts we own, or trusted HTML
      out->append(nlohmann::json(std::string(text())).dump(-1, ' ', false, kReplace));
      return;
  }
}

bool Value::Equals(const Value& other) const {
  if (is_number() && other.is_number()) {
    if (kind_ == Kind::kFloat || other.kind_ == Kind::kFloat) {
      auto as_double = [](const Value& v) {
        return v.kind_ == Kind::kFloat  ? v.scalar_.d
               : v.kind_ == Kind::kUint ? static_cast<double>(v.scalar_.u)
                                        : static_cast<double>(v.scalar_.i);
      };
      return as_double(*this) == as_double(other);
    }
    // kUint holds only values above int64's range, so kinds must agree.
    return kind_ == other.kind_ && scalar_.u == other.scalar_.u;
  }
  // Must come before the type() test, which would make a kText and a kSafeHTML with the same
  // content unequal.
  if (is_text() && other.is_text()) return text() == other.text();
  if (type() != other.type()) return false;
  switch (kind_) {
    case Kind::kNull:
      return true;
    case Kind::kBool:
      return scalar_.b == other.scalar_.b;
    default:
      // Numbers and texts have returned above, so ref_ is set here: Ref is what creates lists and
      // maps, and it stores the node's address.
      return *ref_ == *other.ref_;  // lists and maps
  }
}

std::string_view Value::TypeName() const {
  switch (type()) {
    case Type::kNull:
      return "null";
    case Type::kBool:
      return "boolean";
    case Type::kInt:
    case Type::kUint:
    case Type::kFloat:
      return "number";
    case Type::kText:
      return "text";
    case Type::kSafeHTML:
      return "HTML";
    case Type::kList:
      return "list";
    case Type::kMap:
      return "map";
  }
  return "value";
}

}  // namespace lv::tmpl
