/*
 * Hashes and checks passwords with bcrypt inside the shared CPU gate. Both operations go through
 * Crypt, which folds libxcrypt's two failure forms into an empty string. A gate that yields no
 * result becomes ErrCpuBusy, kept apart from a failure of the hashing itself.
 */
#include "features/accounts/password_hasher.h"

#include <crypt.h>
#include <openssl/crypto.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "base/cpu_gate.h"

namespace lv::accounts {
namespace {

constexpr int kMinCost = 4;
constexpr int kDefaultCost = 10;
constexpr char kDummyPassword[] = "lv-dummy-password-for-timing";

bool HasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

// crypt_rn with the 32 KiB work area on the heap; "" when libxcrypt refuses
// the setting (garbage hash, unknown prefix).
std::string Crypt(const std::string& password, const char* setting) {
  auto data = std::make_unique<crypt_data>();
  const char* out = crypt_rn(password.c_str(), setting, data.get(), sizeof *data);
  // libxcrypt reports failure as NULL or as a text starting with '*'.
  if (out == nullptr || out[0] == '*') return {};
  return std::string(out);
}

}  // namespace

// The upper end is not checked here: cost 0 becomes 10 and 12 stays 12, while 32 is stored and
// then refused by crypt_gensalt_rn in Hash.
BcryptHasher::BcryptHasher(int cost) : cost_(cost < kMinCost ? kDefaultCost : cost) {}

Result<std::string> BcryptHasher::Hash(const std::string& password) {
  if (HasNul(password)) return Fail("密码包含无效字符");
  auto hashed = CpuGate::Shared().TryRun([&]() -> Result<std::string> {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // With a null buffer and length 0, libxcrypt draws the salt's random bytes from the operating
    // system.
    if (crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost_), nullptr, 0, setting,
                         sizeof setting) == nullptr) {
      return Fail("生成密码盐失败");
    }
    std::string hash = Crypt(password, setting);
    if (hash.empty()) return Fail("密码加密失败");
    return hash;
  });
  if (!hashed) return Fail(ErrCpuBusy);
  return std::move(*hashed);
}

Result<bool> BcryptHasher::Verify(const std::string& password, const std::string& hash) {
  if (HasNul(password) || HasNul(hash) || hash.empty()) return false;
  auto matched = CpuGate::Shared().TryRun([&] {
    // The stored hash serves as the setting, since it carries prefix, cost and salt; hashes made
    // at an older cost therefore still verify.
    std::string computed = Crypt(password, hash.c_str());
    // The sizes must match first, because CRYPTO_memcmp reads hash.size() bytes from both buffers.
    return !computed.empty() && computed.size() == hash.size() &&
           CRYPTO_memcmp(computed.data(), hash.data(), hash.size()) == 0;
  });
  if (!matched) return Fail(ErrCpuBusy);
  return *matched;
}

Result<std::string> MakeDummyHash(PasswordHasher& hasher) {
  auto hash = hasher.Hash(kDummyPassword);
  if (!hash) return Fail("failed to generate bcrypt dummy hash", hash.error());
  return hash;
}

}  // namespace lv::accounts
