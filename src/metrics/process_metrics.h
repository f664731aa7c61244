// The process: resident memory, open files, threads and start time, read
// from /proc at each scrape.
#pragma once

#include "metrics/exposition.h"

namespace lv::metrics {

void WriteProcessMetrics(Exposition& out);

}  // namespace lv::metrics
