// Display names of the stored codes. The tables are fixed in the program;
// every lookup of a code a table lacks yields "".
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "model/energy.h"
#include "model/post.h"
#include "model/social.h"
#include "model/user.h"

namespace lv::model {

// code -> display name, sorted by code.
using CodeNames = std::map<std::string, std::string, std::less<>>;

const CodeNames& EnergyLogDisplayNames();  // energy_logs.type
const CodeNames& FundLogDisplayNames();    // fund_logs.type
const CodeNames& NotifyTypeNames();        // notifications.notify_type
const CodeNames& DeclarationLabels();      // posts.declaration -> notice text
const CodeNames& AuditTypeNames();         // audit_submissions.audit_type
const CodeNames& AuditStatusNames();       // audit_submissions.status
const CodeNames& StatusDisplayNames();     // users.status

// The name of `code` in `table`, or "" when absent.
std::string LookupName(const CodeNames& table, std::string_view code);

std::string EnergyLogDisplayName(std::string_view code);
std::string FundLogDisplayName(std::string_view code);
std::string NotifyTypeName(std::string_view code);
std::string DeclarationLabel(std::string_view code);
std::string AuditTypeName(std::string_view code);
std::string AuditStatusName(std::string_view code);
std::string StatusDisplayName(std::string_view code);

}  // namespace lv::model
