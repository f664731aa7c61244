/*
 * Translates stored codes into the Chinese labels shown for them. Each table is a function-local
 * static, built on the first call, which C++ makes safe across threads, and handed out by const
 * reference, so references to it stay valid while the program runs. The functions that take a
 * single code pick their table and pass it to LookupName, so the handling of a missing code sits
 * in one place.
 */
#include "model/display_names.h"

namespace lv::model {

// Iteration follows the codes, not the order written here, so admin_adjust comes before
// delete_post. A std::map keeps the first of two entries with the same key, so a repeated code
// would silently lose its second name.
const CodeNames& EnergyLogDisplayNames() {
  static const CodeNames names = {
      {kEnergySignIn, "每日签到"},       {kEnergyRename, "改名消耗"},
      {kEnergyRenameRefund, "改名退款"}, {kEnergyEnergize, "赋能消耗"},
      {kEnergyEnergized, "被赋能"},      {kEnergyDeletePost, "删稿消耗"},
      {kEnergyAdminAdjust, "后台调整"},
  };
  return names;
}

const CodeNames& FundLogDisplayNames() {
  static const CodeNames names = {
      {kFundEnergizeTax, "赋能税收"},   {kFundRenameDeduction, "改名扣费"},
      {kFundRenameRefund, "改名退款"},  {kFundDeletePostDeduction, "删稿扣费"},
      {kFundAdminTransfer, "管理转出"}, {kFundSystemOperation, "系统操作"},
  };
  return names;
}

// Several codes share one name: the four post results all read 稿件审核 and both audit results 资料审核.
// The name therefore gives the subject and not the outcome, and cannot be mapped back to a code.
const CodeNames& NotifyTypeNames() {
  static const CodeNames names = {
      {kNotifyAuditApproved, "资料审核"}, {kNotifyAuditRejected, "资料审核"},
      {kNotifyPostApproved, "稿件审核"},  {kNotifyPostRejected, "稿件审核"},
      {kNotifyPostLocked, "稿件审核"},    {kNotifyPostUnlocked, "稿件审核"},
      {kNotifyLevelUp, "等级提升"},       {kNotifyComment, "评论"},
      {kNotifyCommentReply, "回复"},      {kNotifyCommentMention, "@ 提及"},
      {kNotifyLikeAggregated, "点赞"},    {kNotifyFollow, "关注"},
  };
  return names;
}

const CodeNames& DeclarationLabels() {
  static const CodeNames names = {
      {kDeclareAIGenerated, "该内容使用AI辅助创作"},
      {kDeclareFictional, "该内容包含虚构情节"},
      {kDeclareSpeculative, "该内容包含猜测/推测性内容"},
      {kDeclareDisturbing, "该内容可能包含令人不适的内容"},
      {kDeclareSpoiler, "该内容包含剧透内容"},
      {kDeclareControversial, "该内容可能涉及争议性话题"},
      {kDeclareOpinion, "本文仅代表作者个人观点"},
  };
  return names;
}

const CodeNames& AuditTypeNames() {
  static const CodeNames names = {
      {kAuditUsername, "用户名"}, {kAuditAvatar, "头像"}, {kAuditBio, "个性签名"}};
  return names;
}

const CodeNames& AuditStatusNames() {
  static const CodeNames names = {
      {kAuditPending, "待审核"}, {kAuditApproved, "已通过"}, {kAuditRejected, "已拒绝"}};
  return names;
}

const CodeNames& StatusDisplayNames() {
  static const CodeNames names = {{kUserActive, "正常"},
                                  {kUserBanned, "已封禁"},
                                  {kUserDeleted, "已注销"},
                                  {kUserLocked, "已锁定"}};
  return names;
}

std::string LookupName(const CodeNames& table, std::string_view code) {
  // The transparent std::less<> lets find compare the string_view directly, without building a
  // std::string key. find also leaves the table unchanged, where operator[] would need a mutable
  // map and insert missing codes.
  auto it = table.find(code);
  return it == table.end() ? std::string() : it->second;
}

std::string EnergyLogDisplayName(std::string_view code) {
  return LookupName(EnergyLogDisplayNames(), code);
}
// The code rename_refund exists in both the energy and the fund table, but rename is known only to
// the first and rename_deduction only to the second, so the function must match the log the code
// came from.
std::string FundLogDisplayName(std::string_view code) {
  return LookupName(FundLogDisplayNames(), code);
}
std::string NotifyTypeName(std::string_view code) { return LookupName(NotifyTypeNames(), code); }
std::string DeclarationLabel(std::string_view code) {
  return LookupName(DeclarationLabels(), code);
}
std::string AuditTypeName(std::string_view code) { return LookupName(AuditTypeNames(), code); }
std::string AuditStatusName(std::string_view code) { return LookupName(AuditStatusNames(), code); }
std::string StatusDisplayName(std::string_view code) {
  return LookupName(StatusDisplayNames(), code);
}

}  // namespace lv::model
