// How handlers turn a service's error into an answer: each action lists the
// errors it expects in one table, and everything else is an unexpected
// fault, logged and answered 500 with the action's generic message.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/error.h"
#include "http/context.h"

namespace lv::common {

// One expected error of an action: the value (matched with lv::Is through
// the wrap chain), the status, and the message; an empty message shows the
// error's own text.
struct ErrorAnswer {
  const Error& error;
  int status;
  std::string message = {};
};

// The status and message `err` is answered with: the first row of `table`
// it is, else 500 `fallback`, logged as "[<log_tag>] <fallback>: <error>".
// For handlers that show the message on a page rather than as JSON.
struct ErrorReply {
  int status;
  std::string message;
};
ErrorReply ResolveError(const Error& err, std::initializer_list<ErrorAnswer> table,
                        std::string_view fallback, std::string_view log_tag);

// Answers `err` with the first row of `table` it is, as {"success": false,
// "message": ...}, and aborts the chain. An error no row names is logged as
// "[<log_tag>] <fallback>: <error>" and answered 500 `fallback`.
void AnswerError(http::Context& ctx, const Error& err, std::initializer_list<ErrorAnswer> table,
                 std::string_view fallback, std::string_view log_tag);

}  // namespace lv::common
