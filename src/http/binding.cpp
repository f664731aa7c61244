/*
 * Parses a body and judges it in two passes: the first writes each JSON value through the pointer
 * in its FieldSpec, the second runs the rules on what was written. A rule can therefore compare
 * fields whatever their order, and it sees the record's default where a key was missing. Parse and
 * type errors end the work at once; broken rules end it at the first one or are gathered into
 * lines, depending on the entry point.
 */
#include "http/binding.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace lv::http {
namespace {

using nlohmann::json;

const std::string& LabelOf(const FieldSpec& f) {
  return f.rules.label_.empty() ? f.key : f.rules.label_;
}

// The pointer type held in the variant decides which JSON type is accepted, without conversion: a
// text field refuses 5, an integer field refuses "5" and 1.0.
Result<void> Fill(const json& body, const FieldSpec& f) {
  auto it = body.find(f.key);
  // Null counts as a missing key, so the record keeps its default.
  if (it == body.end() || it->is_null()) return {};
  const std::string& label = LabelOf(f);
  return std::visit(
      [&](auto* out) -> Result<void> {
        using V = std::remove_pointer_t<decltype(out)>;
        if constexpr (std::is_same_v<V, std::string>) {
          if (!it->is_string()) return Fail(label + " 必须是文本");
          *out = it->template get<std::string>();
        } else if constexpr (std::is_same_v<V, bool>) {
          if (!it->is_boolean()) return Fail(label + " 必须是布尔值");
          *out = it->template get<bool>();
        } else {
          if (!it->is_number_integer()) return Fail(label + " 必须是整数");
          *out = it->template get<std::int64_t>();
        }
        return {};
      },
      f.out);
}

// A broken rule: its tag ("required", "email", "min", "max", "eqfield")
// and the Chinese sentence naming the field.
struct Broken {
  const char* tag;
  std::string message;
};

// Tests run in a fixed order and the first failure hides the rest: an empty required e-mail
// reports "required", not "email".
std::optional<Broken> FirstBroken(const FieldSpec& f, const std::vector<FieldSpec>& all) {
  const Rules& r = f.rules;
  const std::string& label = LabelOf(f);
  if (const auto* text = std::get_if<std::string*>(&f.out)) {
    const std::string& v = **text;
    if (r.required_ && v.empty()) return Broken{"required", label + " 不能为空"};
    if (v.empty() && !r.required_) return std::nullopt;
    if (r.email_ && !IsEmail(v)) return Broken{"email", label + " 格式不正确"};
    std::size_t n = CharCount(v);
    if (n < r.min_len_) {
      return Broken{"min", label + " 长度不能少于 " + std::to_string(r.min_len_) + " 个字符"};
    }
    if (n > r.max_len_) {
      return Broken{"max", label + " 长度不能超过 " + std::to_string(r.max_len_) + " 个字符"};
    }
    if (!r.equal_to_.empty()) {
      for (const auto& other : all) {
        // The other field may stand later in the list, as all are filled by now; a key matching no
        // text field leaves the rule without effect.
        if (other.key != r.equal_to_) continue;
        const auto* o = std::get_if<std::string*>(&other.out);
        if (o && **o != v) return Broken{"eqfield", label + " 与 " + LabelOf(other) + " 不一致"};
      }
    }
  } else if (const auto* flag = std::get_if<bool*>(&f.out)) {
    // A required flag must be true: an explicit false fails just as a default false does.
    if (r.required_ && !**flag) return Broken{"required", label + " 不能为空"};
  } else if (const auto* num = std::get_if<std::int64_t*>(&f.out)) {
    // Zero counts as empty, so a required number cannot be 0.
    if (r.required_ && **num == 0) return Broken{"required", label + " 不能为空"};
  }
  return std::nullopt;
}

// "confirm_password" -> "ConfirmPassword": the name a field has in the
// request record of the validation lines.
std::string FieldName(std::string_view key) {
  std::string out;
  bool upper = true;
  for (char c : key) {
    if (c == '_') {
      upper = true;
      continue;
    }
    // Only a to z are raised, and any character ends the word start: "a_1b" gives "A1b".
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

Result<json> ParseObject(std::string_view body, const std::vector<FieldSpec>& fields) {
  // With exceptions turned off, bad syntax yields a discarded value instead of a throw.
  json parsed = json::parse(body.begin(), body.end(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return Fail("请求体不是有效的 JSON 对象");
  for (const auto& f : fields) {
    // Fields before the failing one are already written, so use the record only on success.
    if (auto ok = Fill(parsed, f); !ok) return Fail(ok.error());
  }
  return parsed;
}

}  // namespace

std::size_t CharCount(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) {
    // Continuation bytes have the form 10xxxxxx; skipping them counts 密码 as 2, not 6.
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

bool IsEmail(std::string_view s) {
  if (s.empty() || s.size() > 254) return false;
  auto at = s.find('@');
  if (at == std::string_view::npos || at == 0 || s.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  std::string_view local = s.substr(0, at);
  std::string_view domain = s.substr(at + 1);
  if (local.size() > 64 || domain.empty()) return false;
  for (unsigned char c : s) {
    // The byte is unsigned, so values from 0x80 up pass and non-ASCII letters are accepted.
    if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == '(' || c == ')' || c == ',' ||
        c == ';' || c == ':' || c == '\\' || c == '"' || c == '[' || c == ']') {
      return false;
    }
  }
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) {
    return false;
  }
  auto dot = domain.find('.');
  // The domain needs an inner dot, so a@localhost fails.
  if (dot == std::string_view::npos || domain.front() == '.' || domain.back() == '.' ||
      domain.find("..") != std::string_view::npos || domain.front() == '-') {
    return false;
  }
  return true;
}

Result<void> BindJSONFields(std::string_view body, const std::vector<FieldSpec>& fields) {
  if (auto parsed = ParseObject(body, fields); !parsed) return Fail(parsed.error());
  for (const auto& f : fields) {
    if (auto broken = FirstBroken(f, fields)) return Fail(std::move(broken->message));
  }
  return {};
}

Result<void> BindJSONFieldsReportingAll(std::string_view body, const std::vector<FieldSpec>& fields,
                                        std::string_view record) {
  if (auto parsed = ParseObject(body, fields); !parsed) return Fail(parsed.error());
  std::string lines;
  for (const auto& f : fields) {
    auto broken = FirstBroken(f, fields);
    // Each field adds at most one line, for its first broken rule.
    if (!broken) continue;
    const std::string field = FieldName(f.key);
    if (!lines.empty()) lines += '\n';
    lines += "Key: '" + std::string(record) + "." + field + "' Error:Field validation for '" +
             field + "' failed on the '" + broken->tag + "' tag";
  }
  if (!lines.empty()) return Fail(std::move(lines));
  return {};
}

}  // namespace lv::http
