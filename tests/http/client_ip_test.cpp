// Who the client is behind proxies: only trusted peers may name it, the
// forwarded chain is read from the right, and spoofed entries on the left
// never win.
#include "http/client_ip.h"

#include <gtest/gtest.h>

#include "http/context.h"

namespace lv::http {
namespace {

// These tests use plain tables and in-memory requests, with no socket involved. Trust turns
// literal entries into a proxy set, and From builds a request that carries just a peer address and
// header fields. The resolving test hands both to ClientIP and compares the returned text, so
// formatting counts as well as the choice of address. The last test goes through Context instead,
// which reads an address stored on the request and not the headers.
TrustedProxies Trust(const std::vector<std::string>& entries) {
  auto proxies = TrustedProxies::Parse(entries);
  // The message is evaluated only when the check fails, so error() is not called on a set that
  // parsed.
  EXPECT_TRUE(proxies.has_value()) << proxies.error().message();
  // ASSERT macros can't be used in a function that returns a value, so a failed parse is recorded
  // above and the test goes on with an empty set.
  return proxies.value_or(TrustedProxies());
}

Request From(std::string peer, std::vector<HeaderField> headers = {}) {
  Request req;
  req.remote_addr = std::move(peer);
  req.headers = std::move(headers);
  return req;
}

TEST(TrustedProxiesTest, ParseRejectsWhatIsNotAnAddressOrRange) {
  for (const std::string bad :
       {"", "proxy.local", "10.0.0.1/33", "::1/129", "10.0.0.0/", "10.0.0.0/-1", "10.0.0.0/+8",
        "10.0.0.0/8x", "10.0.0.256", "010.0.0.1", " 10.0.0.1", "10.0.0.1:80", "[::1]"}) {
    // The bad entry follows a valid one: a single wrong entry must fail the whole list, not just
    // be dropped from it.
    auto parsed = TrustedProxies::Parse({"127.0.0.1", bad});
    ASSERT_FALSE(parsed.has_value()) << bad;
    EXPECT_NE(parsed.error().message().find("is not an IP address or CIDR range"),
              std::string::npos);
  }
  // An empty list is valid and trusts nobody, unlike a list holding an empty string.
  EXPECT_TRUE(TrustedProxies::Parse({}).value().empty());
}

TEST(TrustedProxiesTest, ContainsRespectsPrefixBoundaries) {
  const TrustedProxies proxies =
      Trust({"10.1.2.3/24", "192.168.7.9", "2001:db8:a::/48", "::ffff:172.16.0.0/108"});
  struct Case {
    std::string address;
    bool trusted;
  } cases[] = {
      {"10.1.2.0", true},  // host bits of the entry are ignored
      {"10.1.2.255", true},
      {"10.1.1.255", false},
      {"10.1.3.0", false},
      {"192.168.7.9", true},  // a bare address is a /32
      {"192.168.7.8", false},
      {"::ffff:10.1.2.7", true},  // IPv4 peers of a dual-stack socket
      {"2001:db8:a:ffff:ffff:ffff:ffff:ffff", true},
      {"2001:db8:b::", false},
      {"2001:DB8:A::1", true},
      {"172.31.255.255", true},  // mapped range written in IPv6 form
      {"172.32.0.0", false},
  };
  for (const auto& tc : cases) {
    auto address = IPAddress::Parse(tc.address);
    ASSERT_TRUE(address.has_value()) << tc.address;
    EXPECT_EQ(proxies.Contains(*address), tc.trusted) << tc.address;
  }
}

TEST(ClientIPTest, ResolvesTheClientFromTrustedPeersOnly) {
  const TrustedProxies none;
  const TrustedProxies proxies = Trust({"10.0.0.0/8", "fd00::/8"});
  struct Case {
    std::string name;
    // A reference, so both sets must be declared before the table and outlive it.
    const TrustedProxies& proxies;
    Request request;
    std::string want;
  } cases[] = {
      {"no proxies: forwarded headers are ignored", none,
       From("203.0.113.5", {{"X-Forwarded-For", "1.1.1.1"}, {"X-Real-IP", "1.1.1.1"}}),
       "203.0.113.5"},
      {"no proxies, even from a private peer", none,
       From("10.0.0.2", {{"X-Forwarded-For", "1.1.1.1"}}), "10.0.0.2"},
      {"untrusted peer with a header", proxies,
       From("203.0.113.5", {{"X-Forwarded-For", "10.0.0.9"}}), "203.0.113.5"},
      {"trusted peer, one hop", proxies, From("10.0.0.2", {{"X-Forwarded-For", "198.51.100.7"}}),
       "198.51.100.7"},
      {"spoofed entries left of the real client", proxies,
       From("10.0.0.2", {{"X-Forwarded-For", "1.1.1.1, 10.9.9.9, 198.51.100.7, 10.0.0.3"}}),
       "198.51.100.7"},
      {"separate header fields are one list", proxies,
       From("10.0.0.2",
            {{"X-Forwarded-For", "1.1.1.1"}, {"x-forwarded-for", "198.51.100.7, 10.0.0.3"}}),
       "198.51.100.7"},
      {"garbage entries are passed over", proxies,
       From("10.0.0.2", {{"X-Forwarded-For", "1.1.1.1,198.51.100.7 , unix:,, 10.0.0.3"}}),
       "198.51.100.7"},
      {"IPv4 with a port", proxies, From("10.0.0.2", {{"X-Forwarded-For", "198.51.100.7:4711"}}),
       "198.51.100.7"},
      {"IPv6 client behind an IPv6 proxy", proxies,
       From("fd00::1", {{"X-Forwarded-For", "2001:DB8::7, fd00::2"}}), "2001:db8::7"},
      {"bracketed IPv6 with port", proxies,
       From("::ffff:10.0.0.2", {{"X-Forwarded-For", "[2001:db8::7]:443"}}), "2001:db8::7"},
      {"whole chain trusted: its leftmost entry", proxies,
       From("10.0.0.2", {{"X-Forwarded-For", "bogus, 10.0.0.8, 10.0.0.3"}}), "10.0.0.8"},
      {"trusted peer, no header: the peer", proxies, From("10.0.0.2", {{"X-Real-IP", "1.1.1.1"}}),
       "10.0.0.2"},
      {"trusted peer, nothing usable: the peer", proxies,
       From("10.0.0.2", {{"X-Forwarded-For", "unknown, [::1, 1.2.3.4:x"}}), "10.0.0.2"},
      {"peer in canonical form", none, From("::FFFF:203.0.113.5"), "203.0.113.5"},
      {"peer that is not an address is kept", proxies, From(""), ""},
  };
  for (const auto& tc : cases) {
    // Entries that don't parse are skipped without ending the walk. The result is in canonical
    // form: ports and brackets are gone, 2001:DB8::7 becomes lower case and a mapped IPv4 peer
    // loses its ::ffff: prefix.
    EXPECT_EQ(ClientIP(tc.request, tc.proxies), tc.want) << tc.name;
  }
}

TEST(ClientIPTest, ContextFallsBackToThePeer) {
  Request req = From("203.0.113.5");
  EXPECT_EQ(Context(req).ClientIP(), "203.0.113.5");
  // Once client_ip is set it takes precedence over the peer address.
  req.client_ip = "198.51.100.7";
  EXPECT_EQ(Context(req).ClientIP(), "198.51.100.7");
}

}  // namespace
}  // namespace lv::http
