// The JSON envelope every API answer uses: {"success": bool, ...}. Refusals
// carry a Chinese "message"; successes carry "message", "data" or named
// fields. Keys are written in alphabetical order.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "http/context.h"

namespace lv::http {

// {"success": false, "message": message} with `status`, chain aborted.
void AbortWithError(Context& ctx, int status, const std::string& message);
// {"success": true, "message": message}.
void OkMessage(Context& ctx, const std::string& message);
// {"success": true, "data": data}.
void OkData(Context& ctx, const nlohmann::json& data);
// The same with `data_json` already serialized (kept answers).
void OkSerializedData(Context& ctx, const std::string& data_json);
// {"success": true} merged with the named fields of `fields` (an object).
void OkFields(Context& ctx, const nlohmann::json& fields);

}  // namespace lv::http
