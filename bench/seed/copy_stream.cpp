/*
 * Turns typed field values into COPY text rows and sends them to PostgreSQL over libpq. Begin puts
 * the connection into copy-in mode, field calls append to one buffer, and EndRow closes the row
 * and flushes once the buffer is large. A failed send is remembered rather than returned, so
 * Finish must be called to end the COPY and learn whether the rows were accepted.
 */
#include "copy_stream.h"

#include <charconv>
#include <string>

namespace lv::bench {
namespace {

// Chunks of this size keep the socket busy without holding much memory.
constexpr std::size_t kFlushBytes = 1 << 20;

// Days since 1970-01-01 to a civil date (H. Hinnant's algorithm).
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  // Counts from 0000-03-01 instead, so a leap day falls at the end of the shifted year. Day 0
  // gives era 4, yoe 369, doy 306 and mp 10, hence 1970-01-01.
  z += 719468;
  // Division truncates toward zero, so negative days are biased first to round down and keep doe
  // in 0..146096.
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  auto doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

void AppendDigits(std::string& out, int value, int width) {
  char tmp[8];
  // Fills from the right, which pads with zeros; value must be non-negative and width at most 8.
  for (int i = width - 1; i >= 0; --i, value /= 10) tmp[i] = char('0' + value % 10);
  out.append(tmp, static_cast<std::size_t>(width));
}

void AppendTime(std::string& out, std::int64_t unix_seconds) {
  std::int64_t local = unix_seconds + 8 * 3600;
  // Rounds down, so secs stays in 0..86399: local -1 is day -1, second 86399.
  std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  auto secs = static_cast<int>(local - days * 86400);
  int y, m, d;
  CivilFromDays(days, y, m, d);
  AppendDigits(out, y, 4);
  out += '-';
  AppendDigits(out, m, 2);
  out += '-';
  AppendDigits(out, d, 2);
  out += ' ';
  AppendDigits(out, secs / 3600, 2);
  out += ':';
  AppendDigits(out, secs / 60 % 60, 2);
  out += ':';
  AppendDigits(out, secs % 60, 2);
  out += "+08";
}

}  // namespace

std::string FormatTime(std::int64_t unix_seconds) {
  std::string out;
  AppendTime(out, unix_seconds);
  return out;
}

Result<CopyStream> CopyStream::Begin(PGconn* conn, std::string_view table,
                                     std::string_view columns) {
  std::string sql = "COPY " + std::string(table) + " (" + std::string(columns) + ") FROM STDIN";
  PGresult* res = PQexec(conn, sql.c_str());
  bool ok = PQresultStatus(res) == PGRES_COPY_IN;
  // Copied before PQclear frees the message.
  std::string err = ok ? "" : PQresultErrorMessage(res);
  PQclear(res);
  if (!ok) return Fail("COPY " + std::string(table) + " failed to start: " + err);
  CopyStream stream(conn);
  // The slack holds the row that crosses the threshold, since flushing waits for the row's end.
  stream.buf_.reserve(kFlushBytes + (64 << 10));
  return stream;
}

void CopyStream::Separate() {
  if (row_open_) buf_ += '\t';
  row_open_ = true;
}

CopyStream& CopyStream::Text(std::string_view value) {
  Separate();
  // Copy runs of ordinary bytes at once; only four bytes need escaping (UTF-8
  // continuation bytes are never below 0x80, so they pass untouched).
  std::size_t start = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    const char* esc = nullptr;
    switch (c) {
      case '\\':
        esc = "\\\\";
        break;
      case '\t':
        esc = "\\t";
        break;
      case '\n':
        esc = "\\n";
        break;
      case '\r':
        esc = "\\r";
        break;
      default:
        // Continues the for loop, leaving this byte in the pending run.
        continue;
    }
    buf_.append(value.data() + start, i - start);
    buf_ += esc;
    start = i + 1;
  }
  buf_.append(value.data() + start, value.size() - start);
  return *this;
}

CopyStream& CopyStream::Int(std::int64_t value) {
  Separate();
  char tmp[24];
  auto [end, ec] = std::to_chars(tmp, tmp + sizeof tmp, value);
  buf_.append(tmp, end);
  return *this;
}

CopyStream& CopyStream::Bool(bool value) {
  Separate();
  buf_ += value ? 't' : 'f';
  return *this;
}

CopyStream& CopyStream::Null() {
  Separate();
  // Bypasses Text, which would double the backslash and load a literal \N instead of NULL.
  buf_ += "\\N";
  return *this;
}

CopyStream& CopyStream::Time(std::int64_t unix_seconds) {
  Separate();
  AppendTime(buf_, unix_seconds);
  return *this;
}

void CopyStream::EndRow() {
  buf_ += '\n';
  row_open_ = false;
  ++rows_;
  if (buf_.size() >= kFlushBytes) Flush();
}

void CopyStream::Flush() {
  if (buf_.empty()) return;
  // After the first failure nothing more is sent, but the buffer is still cleared, so memory stays
  // bounded and the first error is kept.
  if (send_error_.empty() &&
      PQputCopyData(conn_, buf_.data(), static_cast<int>(buf_.size())) != 1) {
    send_error_ = PQerrorMessage(conn_);
  }
  buf_.clear();
}

Result<void> CopyStream::Finish() {
  Flush();
  std::string err = send_error_;
  // A non-null message makes the server fail the COPY, so a partial load is not committed.
  if (PQputCopyEnd(conn_, err.empty() ? nullptr : "send failed") != 1 && err.empty()) {
    err = PQerrorMessage(conn_);
  }
  // Drain every result so the connection is ready for the next statement.
  while (PGresult* res = PQgetResult(conn_)) {
    if (PQresultStatus(res) != PGRES_COMMAND_OK && err.empty()) err = PQresultErrorMessage(res);
    PQclear(res);
  }
  if (!err.empty()) return Fail("COPY failed: " + err);
  return {};
}

}  // namespace lv::bench
