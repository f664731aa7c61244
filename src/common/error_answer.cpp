/*
 * Tries the rows in table order, so an earlier row wins when an error matches two; an unmatched
 * error's own text goes to the log, not into the answer.
 */
#include "common/error_answer.h"

#include "base/log.h"
#include "http/answer.h"

namespace lv::common {

void AnswerError(http::Context& ctx, const Error& err, std::initializer_list<ErrorAnswer> table,
                 std::string_view fallback, std::string_view log_tag) {
  for (const ErrorAnswer& row : table) {
    if (!err.Is(row.error)) continue;
    return http::AbortWithError(ctx, row.status, row.message.empty() ? err.message() : row.message);
  }
  log::Printf("[{}] {}: {}", log_tag, fallback, err.message());
  http::AbortWithError(ctx, 500, std::string(fallback));
}

}  // namespace lv::common
