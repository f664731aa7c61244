// A member's notification switches: which kinds of notification the message
// centre hides. Hiding never stops a notification from being created, so
// switching a kind back on shows the old ones again.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace lv::notifications {

using NotifyPrefs = std::map<std::string, bool>;

// The switchable kinds, in the order they are reported.
const std::vector<std::string>& SwitchableNotifyTypes();

// The stored switches over the defaults (every switchable kind on). Text that
// is empty or not a JSON object of booleans leaves the defaults; the keys of
// a valid object are all copied, unknown ones included.
NotifyPrefs ParseNotifyPrefs(const std::string& raw);

// The switchable kinds turned off in `raw`, in the order above.
std::vector<std::string> DisabledNotifyTypes(const std::string& raw);

}  // namespace lv::notifications
