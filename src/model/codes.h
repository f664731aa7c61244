// The stored codes of the system: role names, states, ledger and
// notification types, content declarations. Their display names are in
// model/display_names.h.
#pragma once

namespace lv::model {

// Roles, ordered by the configured role levels (model/roles.h).
inline constexpr char kRoleUser[] = "user";  // default role of a new account
// AdminPages in route_guards.cpp passes this role as the literal "moderator", so respelling it
// here means changing it there too.
inline constexpr char kRoleModerator[] = "moderator";
// These constants are char arrays: == between two of them, or with a const char*, compares
// addresses, so compare through std::string or std::string_view.
inline constexpr char kRoleAdmin[] = "admin";
// MaintenanceMiddleware also spells this role as a literal when it decides who may pass.
inline constexpr char kRoleOwner[] = "owner";

// users.status
inline constexpr char kUserActive[] = "active";
inline constexpr char kUserBanned[] = "banned";
inline constexpr char kUserDeleted[] = "deleted";
inline constexpr char kUserLocked[] = "locked";

// users.notify_prefs of a new account.
inline constexpr char kDefaultNotifyPrefs[] =
    R"({"comment":true,"comment_reply":true,"like_aggregated":true,"follow":true})";

// posts.status, posts.visibility, posts.post_type, posts.pin_type
inline constexpr char kPostDraft[] = "draft";
inline constexpr char kPostPending[] = "pending";
inline constexpr char kPostApproved[] = "approved";
inline constexpr char kPostRejected[] = "rejected";
inline constexpr char kVisibilityPublic[] = "public";
inline constexpr char kPostTypeOriginal[] = "original";
inline constexpr char kPinGlobal[] = "global";
inline constexpr char kPinCategory[] = "category";

// audit_submissions.audit_type (also user_tasks.task_type) and .status
inline constexpr char kAuditUsername[] = "username";
inline constexpr char kAuditAvatar[] = "avatar";
inline constexpr char kAuditBio[] = "bio";
// Spelled like kPostPending, but meant for audit_submissions.status; using the constant of the
// right column lets one be respelled without the other. The same holds for approved and rejected.
inline constexpr char kAuditPending[] = "pending";
inline constexpr char kAuditApproved[] = "approved";
inline constexpr char kAuditRejected[] = "rejected";

// energy_logs.type
inline constexpr char kEnergySignIn[] = "sign_in";
inline constexpr char kEnergyRename[] = "rename";
// fund_logs uses the same text for kFundRenameRefund, so the code alone does not tell which ledger
// a row came from.
inline constexpr char kEnergyRenameRefund[] = "rename_refund";
inline constexpr char kEnergyEnergize[] = "energize";
// Differs from kEnergyEnergize by its last letter only, so match the whole code: a prefix search
// for "energize" finds both.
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
// Same text as kRoleUser, but here it names the kind of record that a ledger row relates to.
inline constexpr char kRelatedUser[] = "user";

// notifications.notify_type
inline constexpr char kNotifyAuditApproved[] = "audit_approved";
inline constexpr char kNotifyAuditRejected[] = "audit_rejected";
inline constexpr char kNotifyPostApproved[] = "post_approved";
inline constexpr char kNotifyPostRejected[] = "post_rejected";
inline constexpr char kNotifyPostLocked[] = "post_locked";
inline constexpr char kNotifyPostUnlocked[] = "post_unlocked";
inline constexpr char kNotifyLevelUp[] = "level_up";
inline constexpr char kNotifyComment[] = "comment";
inline constexpr char kNotifyCommentReply[] = "comment_reply";
// kDefaultNotifyPrefs has keys spelled like the codes comment, comment_reply, like_aggregated and
// follow, but none for this one; a lookup by this code in the default finds nothing.
inline constexpr char kNotifyCommentMention[] = "comment_mention";
inline constexpr char kNotifyLikeAggregated[] = "like_aggregated";
inline constexpr char kNotifyFollow[] = "follow";

// posts.declaration
inline constexpr char kDeclareAIGenerated[] = "ai_generated";
// Declarations are stored with posts, so respelling a code leaves existing rows with a value that
// no constant matches.
inline constexpr char kDeclareFictional[] = "fictional";
inline constexpr char kDeclareSpeculative[] = "speculative";
inline constexpr char kDeclareDisturbing[] = "disturbing";
inline constexpr char kDeclareSpoiler[] = "spoiler";
inline constexpr char kDeclareControversial[] = "controversial";
inline constexpr char kDeclareOpinion[] = "opinion";

}  // namespace lv::model
