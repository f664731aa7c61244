// Requests by route pattern (never the raw path, so the series stay few),
// method and status, and their latency histograms. Recording is lock-free:
// the routes are fixed once the server starts, each has its counters.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "metrics/exposition.h"

namespace lv::metrics {

struct RoutePattern {
  std::string method;
  std::string path;
};

class RequestMetrics {
 public:
  // Upper bounds of the latency buckets, in seconds.
  static constexpr std::array<double, 11> kBuckets = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                      0.5,   1,    2.5,   5,    10};

  explicit RequestMetrics(std::vector<RoutePattern> routes);

  // `route_index` is the router's (-1: no route matched).
  // The method is the route's own, so it is not recorded apart.
  void Record(int route_index, int status, std::chrono::steady_clock::duration took);
  void Write(Exposition& out) const;

 private:
  struct PerRoute {
    std::array<std::atomic<std::uint64_t>, 500> by_status{};  // status 100..599
    std::array<std::atomic<std::uint64_t>, kBuckets.size() + 1> buckets{};  // last: +Inf
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::uint64_t> sum_micros{0};
  };
  std::vector<RoutePattern> routes_;
  // routes_.size() + 1: the last slot counts requests no route matched.
  std::unique_ptr<PerRoute[]> per_route_;
};

}  // namespace lv::metrics
