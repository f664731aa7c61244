/*
 * Checks how a schema turns a JSON body into a typed struct or a refusal. One Register schema is
 * shared by the first two tests: the first reads the filled fields, the second the exact text of
 * each refusal. The others try the length limit on multi-byte text and call the email check
 * directly.
 */
#include "http/binding.h"

#include <gtest/gtest.h>

namespace lv::http {
namespace {

// The initial values are what remains when an optional key is missing from the body.
struct Register {
  std::string email;
  std::string password;
  std::string confirm_password;
  bool remember_me = false;
  std::int64_t age = 0;
};

// Label replaces the key in messages: email is reported as 邮箱, while password appears under its
// key. The schema is static because a reference to it is returned.
const Schema<Register>& RegisterSchema() {
  static const auto schema =
      Schema<Register>()
          .Text("email", &Register::email, Rules().Required().Email().Label("邮箱"))
          .Text("password", &Register::password, Rules().Required().MinLen(8))
          .Text("confirm_password", &Register::confirm_password,
                Rules().Required().EqualTo("password"))
          .Bool("remember_me", &Register::remember_me)
          .Int("age", &Register::age);
  return schema;
}

TEST(BindingTest, FillsFieldsAndKeepsDefaultsForMissingKeys) {
  // The password is 8 characters long, just enough for MinLen(8), and the unknown key "extra" is
  // ignored.
  auto r = RegisterSchema().Bind(
      R"({"email":"a@b.cn","password":"密码密码密码密码","confirm_password":"密码密码密码密码","remember_me":true,"extra":1})");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->email, "a@b.cn");
  EXPECT_TRUE(r->remember_me);
  EXPECT_EQ(r->age, 0);
}

TEST(BindingTest, RefusalsNameTheField) {
  // After the first two, each body breaks a single rule, so there is one message to expect.
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {
      {"not json", "请求体不是有效的 JSON 对象"},
      {"[1,2]", "请求体不是有效的 JSON 对象"},
      {R"({"password":"12345678","confirm_password":"12345678"})", "邮箱 不能为空"},
      {R"({"email":"nope","password":"12345678","confirm_password":"12345678"})",
       "邮箱 格式不正确"},
      {R"({"email":"a@b.cn","password":"1234567","confirm_password":"1234567"})",
       "password 长度不能少于 8 个字符"},
      {R"({"email":"a@b.cn","password":"12345678","confirm_password":"12345679"})",
       "confirm_password 与 password 不一致"},
      {R"({"email":42,"password":"12345678","confirm_password":"12345678"})", "邮箱 必须是文本"},
      {R"({"email":"a@b.cn","password":"12345678","confirm_password":"12345678","remember_me":"yes"})",
       "remember_me 必须是布尔值"},
      {R"({"email":"a@b.cn","password":"12345678","confirm_password":"12345678","age":1.5})",
       "age 必须是整数"},
  };
  for (const auto& tc : cases) {
    auto r = RegisterSchema().Bind(tc.body);
    ASSERT_FALSE(r.has_value()) << tc.body;
    EXPECT_EQ(r.error().message(), tc.message) << tc.body;
  }
}

TEST(BindingTest, MaxLenCountsCharactersNotBytes) {
  struct Title {
    std::string title;
  };
  // 中文字 is 3 characters but 9 bytes in UTF-8, so a limit on bytes would refuse it.
  auto schema = Schema<Title>().Text("title", &Title::title, Rules().Required().MaxLen(3));
  EXPECT_TRUE(schema.Bind(R"({"title":"中文字"})").has_value());
  EXPECT_FALSE(schema.Bind(R"({"title":"中文字符"})").has_value());
}

TEST(BindingTest, EmailForms) {
  for (const char* ok : {"a@b.cn", "first.last+tag@mail.example.com", "用户@例子.中国"}) {
    EXPECT_TRUE(IsEmail(ok)) << ok;
  }
  // Dots may not open or close a part or be doubled, and the domain needs at least one.
  for (const char* bad : {"", "a", "@b.cn", "a@", "a@b", "a@@b.cn", "a b@c.cn", "a@.cn", "a@b.",
                          ".a@b.cn", "a..b@c.cn", "a@b..cn", "a<b@c.cn"}) {
    EXPECT_FALSE(IsEmail(bad)) << bad;
  }
}

}  // namespace
}  // namespace lv::http
