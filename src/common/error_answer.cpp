/*
 * Maps a service error to a status and message by trying the action's table row by row, then sends
 * that pair as the JSON answer or hands it to the caller.
 */
#include "common/error_answer.h"

#include "base/log.h"
#include "http/answer.h"

namespace lv::common {

ErrorReply ResolveError(const Error& err, std::initializer_list<ErrorAnswer> table,
                        std::string_view fallback, std::string_view log_tag) {
  for (const ErrorAnswer& row : table) {
    // The first match wins when a wrapped error fits several rows.
    if (!err.Is(row.error)) continue;
    return {row.status, row.message.empty() ? err.message() : row.message};
  }
  // The visitor sees only the fallback; the error's own text goes to the log.
  log::Printf("[{}] {}: {}", log_tag, fallback, err.message());
  return {500, std::string(fallback)};
}

void AnswerError(http::Context& ctx, const Error& err, std::initializer_list<ErrorAnswer> table,
                 std::string_view fallback, std::string_view log_tag) {
  ErrorReply reply = ResolveError(err, table, fallback, log_tag);
  http::AbortWithError(ctx, reply.status, reply.message);
}

}  // namespace lv::common
