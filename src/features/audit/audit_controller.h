// The back office's review of profile changes (administrators and owners):
// the page and its API.
#pragma once

#include "http/context.h"

namespace lv::accounts {
class UserRepo;
}

namespace lv::audit {

class AuditService;

class AuditController {
 public:
  AuditController(AuditService& audits, accounts::UserRepo& users)
      : audits_(audits), users_(users) {}

  void AuditPage(http::Context& ctx);   // GET /admin/audits
  void ListAudits(http::Context& ctx);  // GET /api/admin/audits
  void Approve(http::Context& ctx);     // POST /api/admin/audits/:id/approve
  void Reject(http::Context& ctx);      // POST /api/admin/audits/:id/reject

 private:
  AuditService& audits_;
  accounts::UserRepo& users_;
};

// Answers an AuditService::Submit error for the member's settings.
void AnswerSubmitError(http::Context& ctx, const Error& err);

}  // namespace lv::audit
