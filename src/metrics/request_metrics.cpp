/*
 * Counts answered requests in per-route slots of atomics and renders them as a request counter and
 * a latency histogram. Record picks a slot, then bumps its status, bucket, count and sum
 * separately; Write reads them while recording may go on, so one scrape can catch a request half
 * recorded. Slots follow the order of routes_, which must match the router's indexes, and one
 * extra slot takes the unmatched requests.
 */
#include "metrics/request_metrics.h"

#include <algorithm>

namespace lv::metrics {
namespace {

constexpr char kUnmatched[] = "unmatched";

}  // namespace

// The array size is taken from routes_, which is declared first and so already filled; the
// parameter has been moved from by then.
RequestMetrics::RequestMetrics(std::vector<RoutePattern> routes)
    : routes_(std::move(routes)), per_route_(new PerRoute[routes_.size() + 1]) {}

void RequestMetrics::Record(int route_index, int status, std::chrono::steady_clock::duration took) {
  const std::size_t slot = route_index >= 0 && static_cast<std::size_t>(route_index) < routes_.size()
                               ? static_cast<std::size_t>(route_index)
                               : routes_.size();
  PerRoute& r = per_route_[slot];
  // A status outside 100..599 has no counter, but its latency is still recorded.
  if (status >= 100 && status <= 599) {
    r.by_status[static_cast<std::size_t>(status - 100)].fetch_add(1, std::memory_order_relaxed);
  }
  const double seconds = std::chrono::duration<double>(took).count();
  // lower_bound finds the first bound not below the time, so bounds are inclusive: 0.005 s lands
  // in bucket 0, 0.03 s in bucket 3 (0.05), and 12 s in bucket 11, the +Inf slot.
  const auto bucket = static_cast<std::size_t>(
      std::lower_bound(kBuckets.begin(), kBuckets.end(), seconds) - kBuckets.begin());
  r.buckets[bucket].fetch_add(1, std::memory_order_relaxed);
  r.count.fetch_add(1, std::memory_order_relaxed);
  r.sum_micros.fetch_add(
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()),
      std::memory_order_relaxed);
}

void RequestMetrics::Write(Exposition& out) const {
  auto pattern_of = [&](std::size_t slot) -> const RoutePattern& {
    // Static because the lambda returns a reference that must outlive the call.
    static const RoutePattern unmatched{"", kUnmatched};
    return slot < routes_.size() ? routes_[slot] : unmatched;
  };
  out.Family("lumenvale_http_requests_total", "Requests answered, by route pattern and status.",
             "counter");
  for (std::size_t slot = 0; slot <= routes_.size(); ++slot) {
    const PerRoute& r = per_route_[slot];
    const RoutePattern& p = pattern_of(slot);
    for (std::size_t i = 0; i < r.by_status.size(); ++i) {
      const std::uint64_t n = r.by_status[i].load(std::memory_order_relaxed);
      if (n == 0) continue;
      const std::string status = std::to_string(i + 100);
      out.Sample("lumenvale_http_requests_total",
                 {{"route", p.path}, {"method", p.method}, {"status", status}},
                 static_cast<double>(n));
    }
  }
  out.Family("lumenvale_http_request_duration_seconds",
             "Time from a request's arrival to its answer, by route pattern.", "histogram");
  for (std::size_t slot = 0; slot <= routes_.size(); ++slot) {
    const PerRoute& r = per_route_[slot];
    const std::uint64_t count = r.count.load(std::memory_order_relaxed);
    if (count == 0) continue;
    const RoutePattern& p = pattern_of(slot);
    std::uint64_t cumulative = 0;
    for (std::size_t b = 0; b < kBuckets.size(); ++b) {
      // Buckets are stored apart and summed here, as le means at or below: stored 2, 1, 0 come out
      // as 2, 3, 3.
      cumulative += r.buckets[b].load(std::memory_order_relaxed);
      const std::string le = FormatValue(kBuckets[b]);
      out.Sample("lumenvale_http_request_duration_seconds_bucket",
                 {{"route", p.path}, {"method", p.method}, {"le", le}},
                 static_cast<double>(cumulative));
    }
    cumulative += r.buckets[kBuckets.size()].load(std::memory_order_relaxed);
    // Read separately from the buckets: +Inf is the larger of the two, so
    // the series stays monotonic while requests are recorded.
    const std::uint64_t total = std::max(cumulative, count);
    out.Sample("lumenvale_http_request_duration_seconds_bucket",
               {{"route", p.path}, {"method", p.method}, {"le", "+Inf"}},
               static_cast<double>(total));
    out.Sample("lumenvale_http_request_duration_seconds_sum",
               {{"route", p.path}, {"method", p.method}},
               static_cast<double>(r.sum_micros.load(std::memory_order_relaxed)) / 1e6);
    // Uses total rather than the loaded count, so that it equals the +Inf bucket.
    out.Sample("lumenvale_http_request_duration_seconds_count",
               {{"route", p.path}, {"method", p.method}}, static_cast<double>(total));
  }
}

}  // namespace lv::metrics
