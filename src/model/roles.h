// The role tables: level per role, display name per role and the roles each
// role may act on in user administration. Filled once from the
// configuration at start-up, before any request thread exists, and only
// read afterwards, so reads take no lock.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace lv::model {

// Replaces the three tables. Call only during start-up (or in tests), while
// no other thread reads them.
void SetRoleTables(std::map<std::string, int> levels, std::map<std::string, std::string> names,
                   std::map<std::string, std::vector<std::string>> operable);

// Start-up refuses a level table without the four roles in strictly rising
// order user < moderator < admin < owner; the error says what is wrong.
[[nodiscard]] Result<void> ValidateRoleLevels(const std::map<std::string, int>& levels);

// The configured level of `role`; 0 for a role the table lacks.
int RoleLevel(std::string_view role);

// True when both roles are in the table and RoleLevel(role) >=
// RoleLevel(min_role). An unknown role or an unknown minimum (a misspelt
// key) fails the check: it never grants anything.
bool HasMinRole(std::string_view role, std::string_view min_role);

// The whole display-name table, for pages that list roles.
const std::map<std::string, std::string, std::less<>>& RoleDisplayNames();

// The display name of `role`, or "" when the table lacks it (callers that
// show a role fall back to its code).
std::string RoleDisplayName(std::string_view role);

// The roles that `role` may act on, or nullptr when the table has no entry
// for it: such a role is not limited. An entry with an empty list limits the
// role to nobody.
const std::vector<std::string>* OperableRoles(std::string_view role);

}  // namespace lv::model
