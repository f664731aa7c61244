// libFuzzer target for JSON binding with rules. Property: a body the binder
// accepts gives a record that satisfies every rule of the schema.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/binding.h"

namespace {

struct Record {
  std::string email;
  std::string name;
  std::string password;
  std::string confirm;
  std::int64_t count = 0;
  bool flag = false;
};

const lv::http::Schema<Record>& TheSchema() {
  static const auto schema =
      lv::http::Schema<Record>()
          .Text("email", &Record::email, lv::http::Rules().Required().Email())
          .Text("name", &Record::name, lv::http::Rules().MinLen(2).MaxLen(16))
          .Text("password", &Record::password, lv::http::Rules().Required().MinLen(8))
          .Text("confirm", &Record::confirm, lv::http::Rules().EqualTo("password"))
          .Int("count", &Record::count)
          .Bool("flag", &Record::flag);
  return schema;
}

void Check(const Record& r) {
  using lv::http::CharCount;
  if (r.email.empty() || !lv::http::IsEmail(r.email)) __builtin_trap();
  if (!r.name.empty() && (CharCount(r.name) < 2 || CharCount(r.name) > 16)) __builtin_trap();
  if (CharCount(r.password) < 8) __builtin_trap();
  // An empty field that is not required is not checked against its rules.
  if (!r.confirm.empty() && r.confirm != r.password) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(bytes), size);
  if (auto r = TheSchema().Bind(body)) Check(*r);
  if (auto r = TheSchema().BindReportingAll(body, "Record")) Check(*r);
  return 0;
}
