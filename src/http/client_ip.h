// The client's address behind reverse proxies.
//
// Only a proxy we trust may tell us who the client is. X-Forwarded-For is
// written left to right, each proxy appending the address it received the
// request from, so only its right end is written by our own proxies; the
// left part is whatever the client sent. ClientIP therefore walks the header
// from the right, past our own proxies, and stops at the first address that
// is not one of them. With no trusted proxies the forwarded headers are
// ignored and the connection's peer is the client.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "http/request.h"

namespace lv::http {

// An IP address in binary form. IPv4-mapped IPv6 addresses
// ("::ffff:192.0.2.1", what a dual-stack socket reports for IPv4 peers) are
// held as the IPv4 address they carry, so both spellings compare equal.
struct IPAddress {
  bool v6 = false;
  std::array<unsigned char, 16> bytes{};  // IPv4 uses the first 4

  // Strict: a bare IPv4 or IPv6 address, no port, brackets, zone or spaces.
  static std::optional<IPAddress> Parse(std::string_view text);
  // The canonical text (lower case, shortest IPv6 form).
  std::string ToString() const;

  friend bool operator==(const IPAddress&, const IPAddress&) = default;
};

// A set of addresses and CIDR ranges whose forwarded headers are believed.
// Immutable after Parse; safe to share between threads.
class TrustedProxies {
 public:
  // Trusts nobody.
  TrustedProxies() = default;

  // Each entry is an address ("10.0.0.1", "::1") or a CIDR range
  // ("10.0.0.0/8", "2001:db8::/32"; host bits past the prefix are ignored).
  // Error: the first entry that is neither, quoted.
  [[nodiscard]] static Result<TrustedProxies> Parse(const std::vector<std::string>& entries);

  bool empty() const { return ranges_.empty(); }
  bool Contains(const IPAddress& address) const;

 private:
  struct Range {
    IPAddress base;  // host bits cleared
    int bits = 0;    // prefix length
  };
  std::vector<Range> ranges_;
};

// The client's address for `request`, in canonical form:
// - the peer (request.remote_addr) unless the peer is a trusted proxy;
// - behind a trusted proxy, the rightmost X-Forwarded-For entry (all fields
//   of that name, in order) that is a valid address and not a trusted proxy;
//   entries that are not addresses are passed over; entries may carry a port
//   ("192.0.2.1:443", "[2001:db8::1]:443");
// - when every valid entry is a trusted proxy, the leftmost of them (it was
//   reported by our own proxies); with none, the peer.
// X-Real-IP is never used: a proxy that does not overwrite it passes the
// client's own claim through. A remote_addr that is not an address (hand-
// built requests) is returned unchanged.
std::string ClientIP(const Request& request, const TrustedProxies& proxies);

}  // namespace lv::http
