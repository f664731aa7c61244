// The Prometheus text exposition format (version 0.0.4): families with HELP
// and TYPE lines, then their samples. Label values are escaped; metric and
// label names are program text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace lv::metrics {

using Labels = std::initializer_list<std::pair<std::string_view, std::string_view>>;

class Exposition {
 public:
  // `type` is "counter", "gauge" or "histogram".
  void Family(std::string_view name, std::string_view help, std::string_view type);
  void Sample(std::string_view name, Labels labels, double value);
  void Sample(std::string_view name, double value) { Sample(name, {}, value); }

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A label value with backslash, double quote and line feed escaped.
std::string EscapeLabelValue(std::string_view value);
// A sample value: whole numbers without exponent or fraction, "+Inf",
// "-Inf" and "NaN" as the format spells them.
std::string FormatValue(double value);

}  // namespace lv::metrics
