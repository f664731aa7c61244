// The member's energy: energising a post, the summary and the ledger, and
// the staff pages and API of the economy. Guards are the route table's.
#pragma once

#include "http/context.h"

namespace lv::energy {
class EnergyService;
}

namespace lv::energy {

class EnergyController {
 public:
  explicit EnergyController(EnergyService& energy) : energy_(energy) {}

  // POST /api/energy/energize, body {"post_id", "amount"}.
  void Energize(http::Context& ctx);
  // GET /api/energy/info?post_id=
  void GetEnergyInfo(http::Context& ctx);
  // GET /api/energy/logs?days=&page=&page_size=
  void GetEnergyLogs(http::Context& ctx);

 private:
  EnergyService& energy_;
};

class AdminEnergyController {
 public:
  explicit AdminEnergyController(EnergyService& energy) : energy_(energy) {}

  void EnergyPage(http::Context& ctx);     // GET /admin/energy
  void EnergyLogPage(http::Context& ctx);  // GET /admin/energy/logs
  void FundLogPage(http::Context& ctx);    // GET /admin/energy/fund-logs
  // POST /api/admin/energy/adjust, body {"user_ids", "amount", "description", "mode"}.
  void Adjust(http::Context& ctx);
  void ListEnergyLogs(http::Context& ctx);  // GET /api/admin/energy/logs
  void FundBalance(http::Context& ctx);     // GET /api/admin/energy/fund-balance
  void ListFundLogs(http::Context& ctx);    // GET /api/admin/energy/fund-logs

 private:
  EnergyService& energy_;
};

}  // namespace lv::energy
