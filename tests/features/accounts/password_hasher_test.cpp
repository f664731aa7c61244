/*
 * Runs a bcrypt hasher through hashing, verification and the making of a dummy hash, mostly at
 * cost 4, the lowest bcrypt allows, which keeps the runs short.
 */
#include "features/accounts/password_hasher.h"

#include <gtest/gtest.h>

namespace lv::accounts {
namespace {

TEST(BcryptHasherTest, HashVerifiesAndIsSalted) {
  BcryptHasher hasher(4);
  auto a = hasher.Hash("Secret123");
  auto b = hasher.Hash("Secret123");
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(a->rfind("$2b$04$", 0), 0u) << *a;
  // Each Hash call draws its own salt, so equal passwords give different strings.
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(hasher.Verify("Secret123", *a).value());
  EXPECT_FALSE(hasher.Verify("Secret124", *a).value());
  EXPECT_FALSE(hasher.Verify("", *a).value());
}

TEST(BcryptHasherTest, VerifiesOtherBcryptPrefixesAndRefusesGarbage) {
  BcryptHasher hasher(4);
  std::string hash = hasher.Hash("Secret123").value();
  for (const char* prefix : {"$2a$", "$2y$"}) {
    // Dropping the four characters of "$2b$" leaves the cost, salt and digest, so only the version
    // tag differs.
    std::string other = prefix + hash.substr(4);
    EXPECT_TRUE(hasher.Verify("Secret123", other).value()) << prefix;
  }
  for (const std::string& garbage : {std::string(""), std::string("x"), std::string("$2b$04$short"),
                                     std::string("*0"), hash.substr(0, hash.size() - 1)}) {
    EXPECT_FALSE(hasher.Verify("Secret123", garbage).value()) << garbage;
  }
}

TEST(BcryptHasherTest, PasswordWithNulIsNeitherHashedNorMatched) {
  BcryptHasher hasher(4);
  // 9 + 1 + 4 = 14: the explicit length keeps the NUL and the tail, where a C string would end at
  // "Secret123" and match its hash.
  std::string with_nul("Secret123\0tail", 14);
  EXPECT_FALSE(hasher.Hash(with_nul).has_value());
  EXPECT_FALSE(hasher.Verify(with_nul, hasher.Hash("Secret123").value()).value());
}

TEST(BcryptHasherTest, UnsetCostMeansTenAndAbsurdCostFails) {
  EXPECT_EQ(BcryptHasher(0).cost(), 10);
  // bcrypt costs end at 31, so 32 makes Hash fail.
  EXPECT_FALSE(BcryptHasher(32).Hash("Secret123").has_value());
}

TEST(BcryptHasherTest, DummyHashIsAHashOfTheHashersCost) {
  BcryptHasher hasher(4);
  auto dummy = MakeDummyHash(hasher);
  ASSERT_TRUE(dummy.has_value());
  EXPECT_EQ(dummy->rfind("$2b$04$", 0), 0u);
  EXPECT_FALSE(hasher.Verify("Secret123", *dummy).value());

  // Cost 40 is out of range too; MakeDummyHash passes the failure on behind its own prefix.
  BcryptHasher broken(40);
  auto failed = MakeDummyHash(broken);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message().rfind("failed to generate bcrypt dummy hash: ", 0), 0u);
}

}  // namespace
}  // namespace lv::accounts
