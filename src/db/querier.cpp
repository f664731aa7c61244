/*
 * Defines the error kinds that callers compare against, and the helpers built on Exec.
 */
#include "db/querier.h"

#include "base/time_format.h"

namespace lv::db {

const Error ErrNoRows("记录不存在");
const Error ErrUniqueViolation("唯一约束冲突");
const Error ErrPoolTimeout("数据库连接池繁忙");
const Error ErrConnection("数据库连接失败");

Param ToParam(TimePoint t) { return Param(FormatRFC3339(t)); }

Result<pqxx::row> Querier::ExecOne(const std::string& sql, const Params& params) {
  auto res = Exec(sql, params);
  if (!res) return Fail(res.error());
  if (res->empty()) return Fail(ErrNoRows);
  // Further rows are ignored. The row shares ownership of the result data, so it outlives res.
  return (*res)[0];
}

}  // namespace lv::db
