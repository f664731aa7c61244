// A member's own name and signature change from the settings page: charged
// (a rename after the free first one), then submitted for review or, for
// staff, applied, all in one unit of work. Either the whole change stands
// (with its charge, tied to the submission that was paid) or nothing does:
// no charge without its change, nothing pending after a failure.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "model/user.h"

namespace lv::accounts {
class AuthService;
}
namespace lv::audit {
class AuditService;
}
namespace lv::db {
class Querier;
}
namespace lv::energy {
class EnergyService;
}
namespace lv::levels {
class LevelService;
}

namespace lv::settings {

enum class ProfileChangeOutcome { kApplied, kSubmitted };

class ProfileChange {
 public:
  ProfileChange(db::Querier& db, accounts::AuthService& auth, audit::AuditService& audits,
                energy::EnergyService& energy, levels::LevelService& levels)
      : db_(db), auth_(auth), audits_(audits), energy_(energy), levels_(levels) {}

  // `member` is the row as read for this request; `reviewed` whether the
  // member's changes go to review. Fails with energy::ErrInsufficientEnergy,
  // the submission's errors (audit::AnswerSubmitError) or the direct
  // change's (accounts::ErrUsernameTaken, ...).
  [[nodiscard]] Result<ProfileChangeOutcome> Apply(const model::User& member, bool reviewed,
                                                   const std::string& username,
                                                   const std::string& bio);

 private:
  db::Querier& db_;
  accounts::AuthService& auth_;
  audit::AuditService& audits_;
  energy::EnergyService& energy_;
  levels::LevelService& levels_;
};

}  // namespace lv::settings
