/*
 * Wraps results in the API's JSON envelope and writes them to the context.
 */
#include "http/answer.h"

#include <nlohmann/json.hpp>

namespace lv::http {

void AbortWithError(Context& ctx, int status, const std::string& message) {
  ctx.AbortWithJSON(status, {{"success", false}, {"message", message}});
}

void OkMessage(Context& ctx, const std::string& message) {
  ctx.JSON(200, {{"success", true}, {"message", message}});
}

void OkData(Context& ctx, const nlohmann::json& data) {
  ctx.JSON(200, {{"success", true}, {"data", data}});
}

void OkSerializedData(Context& ctx, const std::string& data_json) {
  // The text is pasted in unchecked, so it must be valid JSON; "data" precedes "success" to match
  // OkData's sorted keys.
  ctx.String(200, "{\"data\":" + data_json + ",\"success\":true}",
             "application/json; charset=utf-8");
}

void OkFields(Context& ctx, const nlohmann::json& fields) {
  nlohmann::json body = fields.is_object() ? fields : nlohmann::json::object();
  // Set last, so it overrides a "success" among the fields.
  body["success"] = true;
  ctx.JSON(200, body);
}

}  // namespace lv::http
