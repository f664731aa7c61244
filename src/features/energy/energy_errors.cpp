/*
 * Defines the error values that energy operations return, each built once with the message it
 * carries.
 */
#include "features/energy/energy_errors.h"

namespace lv::energy {

const Error ErrInvalidEnergyAmount("无效的赋能数量");
const Error ErrCannotEnergizeSelf("不能给自己的文章赋能");
const Error ErrInsufficientEnergy("域能不足，可通过每日签到或创作被赋能获取");
const Error ErrEnergizeLimitReached("对该文章赋能已达上限");
const Error ErrInsufficientFund("公户余额不足，无法执行操作");
const Error ErrAdjustUserNotFound("用户不存在");

}  // namespace lv::energy
