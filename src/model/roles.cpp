/*
 * Holds the role tables in one process-wide object and answers role questions from it.
 * SetRoleTables fills the object, and the lookups read it through Tables() without a lock.
 * ValidateRoleLevels works on the map it is given instead, so it can check a configuration before
 * it is installed.
 */
#include "model/roles.h"

#include <fmt/format.h>

#include <utility>

namespace lv::model {
namespace {

// The std::less<> comparators allow lookups by string_view without a temporary string.
struct RoleTables {
  std::map<std::string, int, std::less<>> role_level;
  std::map<std::string, std::string, std::less<>> role_display_names;
  std::map<std::string, std::vector<std::string>, std::less<>> operable_roles;
};

RoleTables& Tables() {
  static RoleTables tables;
  return tables;
}

}  // namespace

// The tables are replaced one after another, so a concurrent reader could see new levels beside
// old names. References into the old entries, such as a list returned by OperableRoles, dangle
// afterwards.
void SetRoleTables(std::map<std::string, int> levels, std::map<std::string, std::string> names,
                   std::map<std::string, std::vector<std::string>> operable) {
  RoleTables& t = Tables();
  // The maps passed in use another comparator type, so their entries are transferred by range. Map
  // keys are const and get copied; the values are moved.
  t.role_level = {std::make_move_iterator(levels.begin()), std::make_move_iterator(levels.end())};
  t.role_display_names = {std::make_move_iterator(names.begin()),
                          std::make_move_iterator(names.end())};
  t.operable_roles = {std::make_move_iterator(operable.begin()),
                      std::make_move_iterator(operable.end())};
}

int RoleLevel(std::string_view role) {
  const auto& levels = Tables().role_level;
  auto it = levels.find(role);
  return it == levels.end() ? 0 : it->second;
}

// Looks up both roles itself because RoleLevel returns 0 for unknown ones: comparing those results
// would let an unknown role pass an unknown minimum, as 0 >= 0.
bool HasMinRole(std::string_view role, std::string_view min_role) {
  const auto& levels = Tables().role_level;
  auto have = levels.find(role);
  auto need = levels.find(min_role);
  if (have == levels.end() || need == levels.end()) return false;
  return have->second >= need->second;
}

Result<void> ValidateRoleLevels(const std::map<std::string, int>& levels) {
  static const char* const kOrder[] = {"user", "moderator", "admin", "owner"};
  const char* previous = nullptr;
  int previous_level = 0;
  for (const char* role : kOrder) {
    auto it = levels.find(role);
    if (it == levels.end()) {
      return Fail(fmt::format("角色配置无效: roles.levels 缺少 {}", role));
    }
    // Each role is compared with the one before it, so user may have any level. With user 1,
    // moderator 5 and admin 5, the check fails at admin. Roles outside kOrder are not checked.
    if (previous != nullptr && it->second <= previous_level) {
      return Fail(
          fmt::format("角色配置无效: roles.levels 须满足 user < moderator < admin < owner"
                      "（{}={} 不高于 {}={}）",
                      role, it->second, previous, previous_level));
    }
    previous = role;
    previous_level = it->second;
  }
  return {};
}

const std::map<std::string, std::string, std::less<>>& RoleDisplayNames() {
  return Tables().role_display_names;
}

std::string RoleDisplayName(std::string_view role) {
  const auto& names = Tables().role_display_names;
  auto it = names.find(role);
  return it == names.end() ? std::string() : it->second;
}

const std::vector<std::string>* OperableRoles(std::string_view role) {
  const auto& operable = Tables().operable_roles;
  auto it = operable.find(role);
  // The pointer refers into the table itself, so the caller must not free it.
  return it == operable.end() ? nullptr : &it->second;
}

}  // namespace lv::model
