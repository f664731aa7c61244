// The request and response as handlers see them: plain data, no Beast types,
// so the many files that include this stay cheap to compile. The server
// (server.cpp) translates to and from the wire.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::http {

struct HeaderField {
  std::string name;
  std::string value;
};

// Case-insensitive ASCII comparison, as header names need.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

struct Request {
  std::string method;     // "GET", "POST", ...
  std::string target;     // as received: path and query, still encoded
  std::string path;       // percent-decoded path, no query
  std::string raw_query;  // the text after '?', still encoded
  std::vector<HeaderField> headers;
  std::string body;
  std::string remote_addr;  // peer IP address of the connection
  std::string client_ip;    // the client's address, proxies resolved (see client_ip.h)
  // True while a gated route's guards look at the headers alone, before the
  // body is read (Router::RunGuards): a guard that needs the body passes
  // and decides when the whole request is handled.
  bool body_pending = false;

  // The first header of that name, or empty.
  std::string_view Header(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::vector<HeaderField> headers;
  std::string body;
  // HEAD: Content-Length tells the size of `body`, which is not sent.
  bool head_only = false;

  // Replaces every header of that name.
  void SetHeader(std::string_view name, std::string value);
  // Adds another header of that name (Set-Cookie).
  void AddHeader(std::string_view name, std::string value);
  std::string_view Header(std::string_view name) const;
};

// Splits "a/b?x=1" into the decoded path and the raw query. Returns false
// for an invalid percent escape.
bool SplitTarget(std::string_view target, std::string* path, std::string* raw_query);

// Percent-decodes `in`; with `plus_is_space`, '+' becomes ' ' (form encoding).
std::optional<std::string> PercentDecode(std::string_view in, bool plus_is_space);

// Escapes text as a URL query component: space becomes '+', every byte other
// than letters, digits and "-_.~" becomes %XX.
std::string QueryEscape(std::string_view in);

// Escapes a decoded path for use in a Location header: keeps "/" and the
// unreserved characters, percent-encodes everything else.
std::string PathEscape(std::string_view in);

}  // namespace lv::http
