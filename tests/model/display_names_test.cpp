/*
 * Checks the lookups that turn stored codes into Chinese display text: a sample of known codes
 * against their exact labels, unknown and empty codes against an empty result, and each table
 * against its exact size.
 */
#include "model/display_names.h"

#include <gtest/gtest.h>

namespace lv::model {
namespace {

TEST(DisplayNamesTest, Lookups) {
  EXPECT_EQ(NotifyTypeName("comment_mention"), "@ 提及");
  EXPECT_EQ(NotifyTypeName("post_unlocked"), "稿件审核");
  EXPECT_EQ(EnergyLogDisplayName("sign_in"), "每日签到");
  EXPECT_EQ(EnergyLogDisplayName("rename_refund"), "改名退款");
  EXPECT_EQ(FundLogDisplayName("delete_post_deduction"), "删稿扣费");
  EXPECT_EQ(DeclarationLabel("speculative"), "该内容包含猜测/推测性内容");
  EXPECT_EQ(AuditTypeName("bio"), "个性签名");
  EXPECT_EQ(AuditStatusName("rejected"), "已拒绝");
  EXPECT_EQ(StatusDisplayName("locked"), "已锁定");
}

TEST(DisplayNamesTest, UnknownCodesAreEmpty) {
  // The braced list deduces one function pointer type, so every lookup in it must keep the same
  // signature or this loop stops compiling.
  for (auto lookup : {EnergyLogDisplayName, FundLogDisplayName, NotifyTypeName, DeclarationLabel,
                      AuditTypeName, AuditStatusName, StatusDisplayName}) {
    EXPECT_EQ(lookup("no_such_code"), "");
    EXPECT_EQ(lookup(""), "");
  }
}

TEST(DisplayNamesTest, TableSizes) {
  // Adding or dropping a code fails here until the number is changed too.
  EXPECT_EQ(EnergyLogDisplayNames().size(), 7u);
  EXPECT_EQ(FundLogDisplayNames().size(), 6u);
  EXPECT_EQ(NotifyTypeNames().size(), 12u);
  EXPECT_EQ(DeclarationLabels().size(), 7u);
  EXPECT_EQ(AuditTypeNames().size(), 3u);
  EXPECT_EQ(AuditStatusNames().size(), 3u);
  EXPECT_EQ(StatusDisplayNames().size(), 4u);
}

}  // namespace
}  // namespace lv::model
