// Energy records: the members' ledger, energising, daily energising
// experience and the community fund. Amounts are in tenths.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "base/clock.h"

namespace lv::model {

// energy_logs.type
inline constexpr char kEnergySignIn[] = "sign_in";
inline constexpr char kEnergyRename[] = "rename";
inline constexpr char kEnergyRenameRefund[] = "rename_refund";
inline constexpr char kEnergyEnergize[] = "energize";
inline constexpr char kEnergyEnergized[] = "energized";
inline constexpr char kEnergyDeletePost[] = "delete_post";
inline constexpr char kEnergyAdminAdjust[] = "admin_adjust";

// fund_logs.type
inline constexpr char kFundEnergizeTax[] = "energize_tax";
inline constexpr char kFundRenameDeduction[] = "rename_deduction";
inline constexpr char kFundRenameRefund[] = "rename_refund";
inline constexpr char kFundDeletePostDeduction[] = "delete_post_deduction";
inline constexpr char kFundAdminTransfer[] = "admin_transfer";
inline constexpr char kFundSystemOperation[] = "system_operation";

// energy_logs.related_type, fund_logs.related_type
inline constexpr char kRelatedPost[] = "post";
inline constexpr char kRelatedUser[] = "user";

// A row of `energy_logs`: one signed change of a member's balance.
struct EnergyLog {
  int64_t id = 0;
  int64_t user_id = 0;  // whose balance changed
  int64_t amount = 0;
  std::string type;          // an energy log type (above)
  std::string related_type;  // post, user or empty
  int64_t related_id = 0;
  std::string description;
  std::optional<int64_t> operator_uid;  // staff member for adjustments
  TimePoint created_at{};
};

// A row of `post_energize_logs`: one energising of a post.
struct PostEnergizeLog {
  int64_t id = 0;
  int64_t user_id = 0;
  int64_t post_id = 0;
  int64_t amount = 0;
  TimePoint created_at{};
};

// A row of `daily_exp_summaries`: experience earned from energising per
// member and day.
struct DailyExpSummary {
  int64_t id = 0;
  int64_t user_id = 0;
  std::string date;  // the "Asia/Shanghai" calendar day, YYYY-MM-DD
  int64_t exp_earned = 0;
  TimePoint created_at{};
  TimePoint updated_at{};
};

// The single row of `community_funds` (id 1).
struct CommunityFund {
  int64_t id = 0;
  int64_t balance = 0;
};

// A row of `fund_logs`: one signed change of the fund's balance.
struct FundLog {
  int64_t id = 0;
  int64_t amount = 0;
  std::string type;  // a fund log type (above)
  std::string related_type;
  int64_t related_id = 0;
  std::optional<int64_t> operator_uid;
  std::string description;
  TimePoint created_at{};
};

void to_json(nlohmann::json& j, const EnergyLog& v);
void to_json(nlohmann::json& j, const PostEnergizeLog& v);
void to_json(nlohmann::json& j, const DailyExpSummary& v);
void to_json(nlohmann::json& j, const CommunityFund& v);
void to_json(nlohmann::json& j, const FundLog& v);

}  // namespace lv::model
