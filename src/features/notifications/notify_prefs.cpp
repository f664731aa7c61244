/*
 * Reads a member's stored switches, a JSON object of booleans, on top of defaults that have every
 * switchable kind on. DisabledNotifyTypes builds on ParseNotifyPrefs and keeps only the switchable
 * kinds that ended up off.
 */
#include "features/notifications/notify_prefs.h"

#include <nlohmann/json.hpp>

#include "model/social.h"

namespace lv::notifications {

// The list is built on the first call and shared afterwards, so the returned reference stays
// valid.
const std::vector<std::string>& SwitchableNotifyTypes() {
  static const std::vector<std::string> kTypes = {model::kNotifyComment, model::kNotifyCommentReply,
                                                  model::kNotifyLikeAggregated,
                                                  model::kNotifyFollow};
  return kTypes;
}

NotifyPrefs ParseNotifyPrefs(const std::string& raw) {
  NotifyPrefs prefs;
  for (const auto& type : SwitchableNotifyTypes()) prefs[type] = true;
  if (raw.empty()) return prefs;
  // With exceptions turned off, malformed text yields a discarded value, which the next line
  // tests.
  auto stored = nlohmann::json::parse(raw, nullptr, false);
  if (stored.is_discarded() || !stored.is_object()) return prefs;
  for (const auto& [key, value] : stored.items()) {
    // All values are checked before any is copied, so one bad value rejects the whole object:
    // {"a":false,"b":1} gives the defaults. The inner call gets empty text and returns early, so
    // it goes no deeper.
    if (!value.is_boolean()) return ParseNotifyPrefs("");
  }
  for (const auto& [key, value] : stored.items()) prefs[key] = value.get<bool>();
  return prefs;
}

std::vector<std::string> DisabledNotifyTypes(const std::string& raw) {
  std::vector<std::string> off;
  if (raw.empty()) return off;
  NotifyPrefs prefs = ParseNotifyPrefs(raw);
  // Walking the fixed list rather than the map leaves unknown keys out, even when they are false.
  for (const auto& type : SwitchableNotifyTypes()) {
    if (!prefs[type]) off.push_back(type);
  }
  return off;
}

}  // namespace lv::notifications
