// Liveness and readiness for balancers and supervisors. Both answer before
// the global guards (no maintenance or database refusal, no cookies) and
// touch nothing slow: readiness reads the database health flag the
// background check keeps and a snapshot of the pool, so it can be polled
// every second and never waits on a slow database.
#pragma once

#include "http/router.h"

namespace lv::db {
class Pool;
}
namespace lv::session {
class Manager;
}

namespace lv::app {

// GET /healthz: the process answers. GET /readyz: 200 while PostgreSQL
// answers and the pool can lend a connection; 503 with the reason
// otherwise. Both report the session store's mode; a working memory
// fallback is ready.
void RegisterHealthRoutes(http::Router& router, db::Pool& pool, session::Manager& sessions);

}  // namespace lv::app
