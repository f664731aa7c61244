/*
 * Holds the state of one request while its handlers run: SetChain installs the chain and rewinds
 * it, Next walks it, and Abort ends the walk. Handlers pass values to each other through the bag
 * and read parameters, query and cookies from the request. Their answers collect in one Response;
 * String is the common end of text, JSON and HTML answers, and the methods here that set a status
 * also mark the context as written.
 */
#include "http/context.h"

#include <nlohmann/json.hpp>

#include "base/log.h"

namespace lv::http {

Context::Context(Request request) : request_(std::move(request)) {}

void Context::SetChain(std::shared_ptr<const HandlerChain> chain) {
  chain_ = std::move(chain);
  index_ = 0;
  aborted_ = false;
}

void Context::Next() {
  if (!chain_) return;
  while (!aborted_ && index_ < chain_->size()) {
    // index_ moves on before the handler is called, so a nested Next() starts at the one after it.
    // With guards A, B and handler H, A's Next() runs B and H and leaves index_ at 3; when A
    // returns, this outer loop finds nothing left and no handler runs twice.
    const Handler& h = (*chain_)[index_++];
    h(*this);
  }
}

void Context::Abort() { aborted_ = true; }

void Context::Set(const std::string& key, Value value) {
  for (auto& [k, v] : bag_) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  bag_.emplace_back(key, std::move(value));
}

const Value* Context::Get(std::string_view key) const {
  for (const auto& [k, v] : bag_) {
    if (k == key) return &v;
  }
  return nullptr;
}

std::string_view Context::Param(std::string_view name) const {
  for (const auto& [k, v] : params_) {
    if (k == name) return v;
  }
  return {};
}

std::optional<std::string> Context::Query(std::string_view name) const {
  std::string_view q = request_.raw_query;
  while (!q.empty()) {
    auto amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    auto eq = pair.find('=');
    auto key = PercentDecode(pair.substr(0, eq), true);
    if (!key || *key != name) continue;
    // A bare key, as in "?debug", counts as present with an empty value.
    if (eq == std::string_view::npos) return std::string();
    auto value = PercentDecode(pair.substr(eq + 1), true);
    // A value with a broken escape is passed over: in "a=%zz&a=1" the answer for "a" is "1".
    if (value) return value;
  }
  return std::nullopt;
}

std::optional<std::string> Context::CookieValue(std::string_view name) const {
  for (const auto& h : request_.headers) {
    if (!EqualsIgnoreCase(h.name, "Cookie")) continue;
    if (auto v = FindCookie(h.value, name)) return v;
  }
  return std::nullopt;
}

void Context::SetCookie(const Cookie& cookie) {
  response_.AddHeader("Set-Cookie", FormatSetCookie(cookie));
}

void Context::SetHeader(std::string_view name, std::string value) {
  response_.SetHeader(name, std::move(value));
}

void Context::String(int status, std::string body, std::string content_type) {
  response_.status = status;
  response_.SetHeader("Content-Type", std::move(content_type));
  response_.body = std::move(body);
  written_ = true;
}

void Context::JSON(int status, const nlohmann::json& body) {
  String(status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
         "application/json; charset=utf-8");
}

void Context::Redirect(int status, std::string location) {
  response_.status = status;
  response_.SetHeader("Location", std::move(location));
  response_.body.clear();
  written_ = true;
}

void Context::HTML(int status, const std::string& name, const nlohmann::json& data,
                   const nlohmann::json* base) {
  std::string page;
  Result<void> rendered = renderer_ != nullptr ? renderer_->Render(name, data, base, &page)
                                               : Result<void>(Fail("no template set installed"));
  if (!rendered) {
    log::Printf("[Render] {} {}: {}", log::Quote(request_.path), name, rendered.error().message());
    // A fresh Response drops headers and cookies set earlier, so the 500 starts with nothing but
    // its status.
    response_ = Response{};
    response_.status = 500;
    written_ = true;
    return;
  }
  String(status, std::move(page), "text/html; charset=utf-8");
}

void Context::AbortWithStatus(int status) {
  response_.status = status;
  written_ = true;
  Abort();
}

void Context::AbortWithJSON(int status, const nlohmann::json& body) {
  JSON(status, body);
  Abort();
}

}  // namespace lv::http
