#include "http/client_ip.h"

#include <arpa/inet.h>
#include <fmt/core.h>

#include <algorithm>
#include <charconv>

#include "base/log.h"

namespace lv::http {
namespace {

// Without folding ::ffff:a.b.c.d into IPv4.
std::optional<IPAddress> ParseRaw(std::string_view text) {
  // Longer text cannot be an address; the bound also keeps the copy small.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  const std::string terminated(text);
  IPAddress address;
  if (inet_pton(AF_INET, terminated.c_str(), address.bytes.data()) == 1) return address;
  if (inet_pton(AF_INET6, terminated.c_str(), address.bytes.data()) == 1) {
    address.v6 = true;
    return address;
  }
  return std::nullopt;
}

bool IsV4Mapped(const IPAddress& a) {
  return a.v6 &&
         std::all_of(a.bytes.begin(), a.bytes.begin() + 10,
                     [](unsigned char b) { return b == 0; }) &&
         a.bytes[10] == 0xff && a.bytes[11] == 0xff;
}

IPAddress Unmapped(const IPAddress& a) {
  if (!IsV4Mapped(a)) return a;
  IPAddress v4;
  std::copy(a.bytes.begin() + 12, a.bytes.end(), v4.bytes.begin());
  return v4;
}

// Clears every bit after the first `bits`.
IPAddress Masked(IPAddress a, int bits) {
  for (int i = 0; i < 16; ++i) {
    const int keep = std::clamp(bits - 8 * i, 0, 8);
    a.bytes[i] &= static_cast<unsigned char>(0xff00 >> keep);
  }
  return a;
}

// ":" followed by 1 to 5 digits.
bool IsPortSuffix(std::string_view s) {
  return s.size() >= 2 && s.size() <= 6 && s.front() == ':' &&
         s.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

std::string_view TrimBlanks(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// One X-Forwarded-For entry. Some proxies write the port as well, so
// "192.0.2.1:443" and "[2001:db8::1]:443" are accepted beside bare addresses.
std::optional<IPAddress> ParseHop(std::string_view hop) {
  hop = TrimBlanks(hop);
  if (hop.starts_with('[')) {
    const auto close = hop.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const auto rest = hop.substr(close + 1);
    if (!rest.empty() && !IsPortSuffix(rest)) return std::nullopt;
    return IPAddress::Parse(hop.substr(1, close - 1));
  }
  const auto colon = hop.find(':');
  // Exactly one colon can only be IPv4 with a port; IPv6 has at least two.
  if (colon != std::string_view::npos && hop.find(':', colon + 1) == std::string_view::npos) {
    if (!IsPortSuffix(hop.substr(colon))) return std::nullopt;
    return IPAddress::Parse(hop.substr(0, colon));
  }
  return IPAddress::Parse(hop);
}

// Every entry of every X-Forwarded-For field, in order: separate fields of
// one name are one comma-separated list.
std::vector<std::string_view> ForwardedHops(const Request& request) {
  std::vector<std::string_view> hops;
  for (const auto& field : request.headers) {
    if (!EqualsIgnoreCase(field.name, "X-Forwarded-For")) continue;
    std::string_view rest = field.value;
    while (true) {
      const auto comma = rest.find(',');
      hops.push_back(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return hops;
}

}  // namespace

std::optional<IPAddress> IPAddress::Parse(std::string_view text) {
  auto raw = ParseRaw(text);
  if (!raw) return std::nullopt;
  return Unmapped(*raw);
}

std::string IPAddress::ToString() const {
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), text, sizeof text);
  return text;
}

Result<TrustedProxies> TrustedProxies::Parse(const std::vector<std::string>& entries) {
  TrustedProxies proxies;
  for (const auto& entry : entries) {
    auto invalid = [&] {
      return Fail(
          fmt::format("trusted proxy {} is not an IP address or CIDR range", log::Quote(entry)));
    };
    const std::string_view text = entry;
    const auto slash = text.find('/');
    auto raw = ParseRaw(text.substr(0, slash));
    if (!raw) return invalid();
    int bits = raw->v6 ? 128 : 32;
    if (slash != std::string_view::npos) {
      const auto digits = text.substr(slash + 1);
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
          digits.front() == '+' || bits < 0 || bits > (raw->v6 ? 128 : 32)) {
        return invalid();
      }
    }
    // A range inside ::ffff:0:0/96 names IPv4 addresses, which is how they
    // are held; wider IPv6 ranges stay IPv6 and do not cover IPv4 peers.
    if (IsV4Mapped(*raw) && bits >= 96) {
      raw = Unmapped(*raw);
      bits -= 96;
    }
    proxies.ranges_.push_back({Masked(*raw, bits), bits});
  }
  return proxies;
}

bool TrustedProxies::Contains(const IPAddress& address) const {
  return std::any_of(ranges_.begin(), ranges_.end(), [&](const Range& range) {
    return range.base.v6 == address.v6 && Masked(address, range.bits) == range.base;
  });
}

std::string ClientIP(const Request& request, const TrustedProxies& proxies) {
  const auto peer = IPAddress::Parse(request.remote_addr);
  if (!peer) return request.remote_addr;
  if (!proxies.Contains(*peer)) return peer->ToString();

  // Entries right of the first untrusted one were written by our proxies.
  // One of them that is not an address names a hop without an IP address
  // (nginx writes "unix:" for a Unix-socket peer), i.e. a local part of our
  // own chain, so the walk steps over it rather than giving up.
  const auto hops = ForwardedHops(request);
  std::optional<IPAddress> leftmost_trusted;
  for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
    const auto hop = ParseHop(*it);
    if (!hop) continue;
    if (!proxies.Contains(*hop)) return hop->ToString();
    leftmost_trusted = hop;
  }
  return (leftmost_trusted ? *leftmost_trusted : *peer).ToString();
}

}  // namespace lv::http
