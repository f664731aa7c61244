// Values seen by templates while they render, and the signature of the
// functions templates call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace lv::tmpl {

// A value during rendering: null, a boolean, a number, a text, a list or a
// map from the JSON data, or trusted HTML (what safeHTML returns).
//
// Scalars are held inline. Texts, lists and maps of the render data are
// referenced, not copied, so copying a Value costs a few words. A reference
// made with Ref(j) must not outlive `j` (the data handed to Render outlives
// the render); a reference with an owner keeps that owner alive.
// Unsigned integers that fit in int64 are stored, and typed, as kInt.
class Value {
 public:
  enum class Type : uint8_t { kNull, kBool, kInt, kUint, kFloat, kText, kSafeHTML, kList, kMap };

  Value() = default;  // null
  static Value Bool(bool b);
  static Value Int(int64_t n);
  static Value Uint(uint64_t n);
  static Value Float(double d);
  static Value Text(std::string text);
  // Trusted HTML: inserted without escaping in HTML text and attribute values.
  static Value SafeHTML(std::string html);
  // `text` (which must be is_text()) as trusted HTML, sharing its storage.
  static Value MarkSafeHTML(Value text);
  // JSON text (what json() returns): a text everywhere except in script
  // code, where it is inserted as the JavaScript value it encodes.
  static Value JsonText(std::string json_text);
  // An owned copy of a JSON value.
  static Value Json(nlohmann::json j);
  // A reference to `j` (scalars are copied out at once).
  static Value Ref(const nlohmann::json& j);
  // A reference to `j`, which `owner` keeps alive.
  static Value Ref(const nlohmann::json& j, std::shared_ptr<const void> owner);

  Type type() const;
  bool is_null() const { return kind_ == Kind::kNull; }
  bool is_safe_html() const { return kind_ == Kind::kSafeHTML; }
  bool is_json_text() const { return kind_ == Kind::kJsonText; }
  bool is_integer() const { return kind_ == Kind::kInt || kind_ == Kind::kUint; }
  bool is_number() const { return is_integer() || kind_ == Kind::kFloat; }
  // kText (including JSON text) or kSafeHTML.
  bool is_text() const;

  // Accessors; each REQUIRES the matching type.
  bool bool_value() const { return scalar_.b; }
  int64_t int_value() const { return scalar_.i; }
  uint64_t uint_value() const { return scalar_.u; }
  double float_value() const { return scalar_.d; }
  std::string_view text() const;
  // The JSON list or map (kList, kMap); nullptr for any other type.
  const nlohmann::json* container() const {
    return kind_ == Kind::kList || kind_ == Kind::kMap ? ref_ : nullptr;
  }
  // What keeps container() alive; null for references into the render data.
  const std::shared_ptr<const void>& owner() const { return owner_; }

  // False for null, false, 0, "", an empty list and an empty map.
  bool Truthy() const;
  // Appends the value as text: texts as they are, integers in decimal,
  // floats in their shortest exact form, true/false, nothing for null, lists
  // and maps as JSON. Trusted HTML appends its HTML.
  void AppendText(std::string* out) const;
  std::string ToText() const;
  // Appends the value as JSON; invalid UTF-8 in texts becomes U+FFFD.
  void AppendJson(std::string* out) const;
  // ==: numbers by value, texts (of any text kind) by content, lists and maps
  // as JSON; values of different types are not equal.
  bool Equals(const Value& other) const;
  // Short type name for error messages ("number", "text", ...).
  std::string_view TypeName() const;

 private:
  enum class Kind : uint8_t {
    kNull,
    kBool,
    kInt,
    kUint,
    kFloat,
    kText,
    kSafeHTML,
    kJsonText,
    kRefText,
    kList,
    kMap
  };
  Kind kind_ = Kind::kNull;
  union {
    bool b;
    int64_t i;
    uint64_t u;
    double d;
  } scalar_{.i = 0};
  std::string text_;                     // kText, kSafeHTML, kJsonText
  const nlohmann::json* ref_ = nullptr;  // kRefText, kList, kMap; a kSafeHTML made from kRefText
  std::shared_ptr<const void> owner_;
};

// A template function. Arguments arrive evaluated; a failure becomes a render
// error naming the template and line of the call. Functions are called from
// many rendering threads at once and must be thread-safe.
using Function = std::function<lv::Result<Value>(std::span<const Value> args)>;

}  // namespace lv::tmpl
