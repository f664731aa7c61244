// The error values of energy.
#pragma once

#include "base/error.h"

namespace lv::energy {

extern const Error ErrInvalidEnergyAmount;
extern const Error ErrCannotEnergizeSelf;
extern const Error ErrInsufficientEnergy;
extern const Error ErrEnergizeLimitReached;
extern const Error ErrInsufficientFund;
// An adjustment names an id that is no member's, or a deleted member's.
extern const Error ErrAdjustUserNotFound;

}  // namespace lv::energy
