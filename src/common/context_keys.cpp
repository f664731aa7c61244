#include "common/context_keys.h"

#include <charconv>

#include "common/errors.h"

namespace lv::common {

SignedInUser CurrentUser(const http::Context& ctx) {
  SignedInUser user;
  if (auto uid = ctx.GetAs<std::uint64_t>(kUID)) {
    user.uid = *uid;
    user.ok = true;
  }
  user.role = ctx.GetString(kRole);
  return user;
}

std::optional<std::int64_t> CurrentExp(const http::Context& ctx) {
  return ctx.GetAs<std::int64_t>(kExp);
}

Result<std::uint64_t> ParseUIDParam(const http::Context& ctx, std::string_view name) {
  std::string_view text = ctx.Param(name);
  if (text.empty()) return Fail(ErrInvalidParam);
  // from_chars alone would stop at the first non-digit; the whole text must
  // be digits (no sign, no spaces).
  for (char c : text) {
    if (c < '0' || c > '9') return Fail(ErrInvalidParam);
  }
  std::uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return Fail(ErrInvalidParam);
  return value;
}

}  // namespace lv::common
