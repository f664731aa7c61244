// Streams rows into one table with COPY ... FROM STDIN in PostgreSQL's text
// format. Rows are built in a local buffer and sent in large chunks, which
// is what makes a hundred thousand posts load in seconds.
//
// Not thread-safe; one stream per connection at a time. Failures are
// reported by Finish(): once PQputCopyData fails, later writes are dropped.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace lv::bench {

class CopyStream {
 public:
  // Starts "COPY <table> (<columns>) FROM STDIN" on `conn` (owned by the
  // caller; must outlive the stream). `table` and `columns` are fixed SQL
  // text from this program, never user input.
  [[nodiscard]] static Result<CopyStream> Begin(PGconn* conn, std::string_view table,
                                                std::string_view columns);

  // Fields of the current row, in column order.
  CopyStream& Text(std::string_view value);  // escaped: \ tab newline CR
  CopyStream& Int(std::int64_t value);
  CopyStream& Bool(bool value);
  CopyStream& Null();
  // A timestamptz given as Unix seconds, written in UTC+8 ("+08").
  CopyStream& Time(std::int64_t unix_seconds);
  // Ends the current row; sends the buffer when it is large.
  void EndRow();

  // Sends the rest, ends the COPY and returns the server's verdict.
  [[nodiscard]] Result<void> Finish();

  std::int64_t rows() const { return rows_; }

 private:
  CopyStream(PGconn* conn) : conn_(conn) {}
  void Separate();
  void Flush();

  PGconn* conn_;
  std::string buf_;
  std::string send_error_;
  bool row_open_ = false;
  std::int64_t rows_ = 0;
};

// Formats Unix seconds as "YYYY-MM-DD hh:mm:ss+08" (civil time in UTC+8).
std::string FormatTime(std::int64_t unix_seconds);

}  // namespace lv::bench
