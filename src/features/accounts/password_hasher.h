// Password hashing. Every hash and every comparison runs inside the shared
// CPU gate, so bcrypt work never occupies all request threads at once.
#pragma once

#include <string>

#include "base/error.h"

namespace lv::accounts {

class PasswordHasher {
 public:
  virtual ~PasswordHasher() = default;
  // A new salted hash of `password`.
  [[nodiscard]] virtual Result<std::string> Hash(const std::string& password) = 0;
  // True when `password` matches `hash`; false for a mismatch and for a hash
  // that cannot be read. Both fail with ErrCpuBusy when the CPU gate stays
  // full.
  [[nodiscard]] virtual Result<bool> Verify(const std::string& password,
                                            const std::string& hash) = 0;
};

// bcrypt through libxcrypt. New hashes use the "$2b$" prefix; "$2a$" and
// "$2y$" hashes verify too. Only the first 72 bytes of a password count (a
// property of bcrypt). A password holding a NUL byte is never hashed and
// never matches, since the C interface would cut it short.
class BcryptHasher final : public PasswordHasher {
 public:
  // A cost below 4 (an unset configuration) means 10; a cost above 31 makes
  // every Hash fail.
  explicit BcryptHasher(int cost);

  Result<std::string> Hash(const std::string& password) override;
  Result<bool> Verify(const std::string& password, const std::string& hash) override;

  int cost() const { return cost_; }

 private:
  int cost_;
};

// The hash of a fixed password, made once at start-up with `hasher`. Logins
// and restores that have no real hash to compare against compare against
// this one, so every outcome costs one comparison at the same cost as real
// hashes. Fails with "failed to generate bcrypt dummy hash: <cause>".
[[nodiscard]] Result<std::string> MakeDummyHash(PasswordHasher& hasher);

}  // namespace lv::accounts
