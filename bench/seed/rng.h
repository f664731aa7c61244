// The seeder's only source of randomness: std::mt19937_64 behind helpers
// whose arithmetic is spelled out here (no std::*_distribution, whose
// algorithms differ between standard libraries), so one seed gives the same
// data set on every build.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace lv::bench {

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : engine_(seed) {}

  std::uint64_t Next() { return engine_(); }

  // Uniform in [lo, hi]; requires lo <= hi. Multiply-shift: the bias is far
  // below anything a data set could show.
  std::int64_t Range(std::int64_t lo, std::int64_t hi) {
    auto span = static_cast<unsigned __int128>(hi - lo) + 1;
    return lo + static_cast<std::int64_t>((span * Next()) >> 64);
  }

  // Uniform in [0, 1).
  double Real() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

  bool Chance(double p) { return Real() < p; }

  // Log-normal with the given median and log-space spread (Box-Muller).
  double LogNormal(double median, double sigma) {
    double u1 = 1.0 - Real();  // (0, 1]: log() stays finite
    double u2 = Real();
    double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    return median * std::exp(sigma * z);
  }

  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(Range(0, static_cast<std::int64_t>(items.size()) - 1))];
  }

 private:
  std::mt19937_64 engine_;
};

// Zipf-like ranks 0..n-1: rank k is drawn with weight 1 / (k + 1 + q)^s, so
// a few ranks take a large share (prolific authors, popular tags). The
// offset q flattens the head: with q = 0 the top rank alone can take a
// tenth of all draws.
class Zipf {
 public:
  Zipf(std::size_t n, double s, double q = 0) : cdf_(n) {
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k) cdf_[k] = (sum += 1.0 / std::pow(double(k + 1) + q, s));
    for (double& c : cdf_) c /= sum;
  }

  std::size_t Draw(Rng& rng) const {
    double u = rng.Real();
    std::size_t lo = 0, hi = cdf_.size() - 1;
    while (lo < hi) {
      std::size_t mid = (lo + hi) / 2;
      if (cdf_[mid] <= u)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

 private:
  std::vector<double> cdf_;
};

// An independent stream for each table, so one table's draws never shift
// another's (SplitMix64 finaliser over seed and stream number).
inline std::uint64_t StreamSeed(std::uint64_t seed, std::uint64_t stream) {
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL * (stream + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// A fixed permutation of 0..n-1 (Fisher-Yates).
inline std::vector<std::int64_t> Shuffled(std::int64_t n, Rng& rng) {
  std::vector<std::int64_t> v(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) v[std::size_t(i)] = i;
  for (std::int64_t i = n - 1; i > 0; --i)
    std::swap(v[std::size_t(i)], v[std::size_t(rng.Range(0, i))]);
  return v;
}

}  // namespace lv::bench
