// Binding a JSON request body to a request record, with declarative rules.
//
//   static const auto kSchema = http::Schema<LoginRequest>()
//       .Text("email", &LoginRequest::email, http::Rules().Required().Email())
//       .Text("password", &LoginRequest::password, http::Rules().Required())
//       .Bool("remember_me", &LoginRequest::remember_me);
//   auto req = http::BindJSON(ctx, kSchema);   // Result<LoginRequest>
//
// A body that is not a JSON object, a value of the wrong JSON type, or a
// broken rule fails with a Chinese message naming the field; handlers
// usually answer 400 with their own fixed text. Missing keys keep the
// record's default value; an empty field that is not required is not held
// to its other rules. Lengths count characters, not bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "http/context.h"

namespace lv::http {

class Rules {
 public:
  Rules& Required() {
    required_ = true;
    return *this;
  }
  Rules& Email() {
    email_ = true;
    return *this;
  }
  Rules& MinLen(std::size_t n) {
    min_len_ = n;
    return *this;
  }
  Rules& MaxLen(std::size_t n) {
    max_len_ = n;
    return *this;
  }
  // The field must equal the text field `key` of the same body.
  Rules& EqualTo(std::string key) {
    equal_to_ = std::move(key);
    return *this;
  }
  // The name shown in messages (defaults to the JSON key).
  Rules& Label(std::string label) {
    label_ = std::move(label);
    return *this;
  }

  bool required_ = false;
  bool email_ = false;
  std::size_t min_len_ = 0;
  std::size_t max_len_ = SIZE_MAX;
  std::string equal_to_;
  std::string label_;
};

// One field to fill: its key, where to write, and its rules.
struct FieldSpec {
  std::string key;
  std::variant<std::string*, bool*, std::int64_t*> out;
  Rules rules;
};

// Parses `body` and fills the fields; the first broken rule is the error.
[[nodiscard]] Result<void> BindJSONFields(std::string_view body,
                                          const std::vector<FieldSpec>& fields);

// As BindJSONFields, but checks every field and reports each field's first
// broken rule as a line "Key: '<record>.<Field>' Error:Field validation for
// '<Field>' failed on the '<tag>' tag" (Field: the key in CamelCase; tag:
// required, email, min, max or eqfield), lines joined by "\n". Clients of
// the registration API read these lines. A body that is not a JSON object,
// or a value of the wrong type, fails as in BindJSONFields.
[[nodiscard]] Result<void> BindJSONFieldsReportingAll(std::string_view body,
                                                      const std::vector<FieldSpec>& fields,
                                                      std::string_view record);

// True for a plausible e-mail address (one "@", a dotted domain, no spaces
// or control characters, at most 254 bytes).
bool IsEmail(std::string_view text);

// Number of UTF-8 characters in `text`.
std::size_t CharCount(std::string_view text);

template <class T>
class Schema {
 public:
  Schema& Text(std::string key, std::string T::*member, Rules rules = {}) {
    entries_.push_back({std::move(key), member, std::move(rules)});
    return *this;
  }
  Schema& Bool(std::string key, bool T::*member, Rules rules = {}) {
    entries_.push_back({std::move(key), member, std::move(rules)});
    return *this;
  }
  Schema& Int(std::string key, std::int64_t T::*member, Rules rules = {}) {
    entries_.push_back({std::move(key), member, std::move(rules)});
    return *this;
  }

  [[nodiscard]] Result<T> Bind(std::string_view body) const {
    T out{};
    if (auto ok = BindJSONFields(body, Specs(out)); !ok) return Fail(ok.error());
    return out;
  }
  // Bind with every broken rule reported (BindJSONFieldsReportingAll);
  // `record` names the request record in the lines.
  [[nodiscard]] Result<T> BindReportingAll(std::string_view body, std::string_view record) const {
    T out{};
    if (auto ok = BindJSONFieldsReportingAll(body, Specs(out), record); !ok) {
      return Fail(ok.error());
    }
    return out;
  }

 private:
  struct Entry {
    std::string key;
    std::variant<std::string T::*, bool T::*, std::int64_t T::*> member;
    Rules rules;
  };
  std::vector<FieldSpec> Specs(T& out) const {
    std::vector<FieldSpec> specs;
    specs.reserve(entries_.size());
    for (const auto& e : entries_) {
      std::visit([&](auto member) { specs.push_back({e.key, &(out.*member), e.rules}); }, e.member);
    }
    return specs;
  }

  std::vector<Entry> entries_;
};

template <class T>
[[nodiscard]] Result<T> BindJSON(const Context& ctx, const Schema<T>& schema) {
  return schema.Bind(ctx.request().body);
}

}  // namespace lv::http
