/*
 * Converts the energy and fund records to JSON objects. Each function first assigns the required
 * keys, which replaces whatever j held, and only then lets the Put helpers add times and optional
 * keys. Amounts go out as the stored integers in tenths, so 15 stands for 1.5.
 */
#include "model/energy.h"

#include "model/json_put.h"

namespace lv::model {

void to_json(nlohmann::json& j, const EnergyLog& v) {
  j = {{"id", v.id}, {"user_id", v.user_id}, {"amount", v.amount}, {"type", v.type}};
  PutIfNotEmpty(j, "related_type", v.related_type);
  // A related_id of 0 counts as absent, whereas operator_uid below is left out only when null.
  PutIfNonZero(j, "related_id", v.related_id);
  PutIfNotEmpty(j, "description", v.description);
  PutIfSet(j, "operator_uid", v.operator_uid);
  PutTime(j, "created_at", v.created_at);
}

void to_json(nlohmann::json& j, const PostEnergizeLog& v) {
  j = {{"id", v.id}, {"user_id", v.user_id}, {"post_id", v.post_id}, {"amount", v.amount}};
  PutTime(j, "created_at", v.created_at);
}

void to_json(nlohmann::json& j, const DailyExpSummary& v) {
  j = {{"id", v.id}, {"user_id", v.user_id}, {"date", v.date}, {"exp_earned", v.exp_earned}};
  PutTime(j, "created_at", v.created_at);
  PutTime(j, "updated_at", v.updated_at);
}

void to_json(nlohmann::json& j, const CommunityFund& v) {
  j = {{"id", v.id}, {"balance", v.balance}};
}

void to_json(nlohmann::json& j, const FundLog& v) {
  // Unlike in EnergyLog, description is written here even when empty.
  j = {{"id", v.id}, {"amount", v.amount}, {"type", v.type}, {"description", v.description}};
  PutIfNotEmpty(j, "related_type", v.related_type);
  PutIfNonZero(j, "related_id", v.related_id);
  PutIfSet(j, "operator_uid", v.operator_uid);
  PutTime(j, "created_at", v.created_at);
}

}  // namespace lv::model
