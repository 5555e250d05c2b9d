#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Export.hpp"

namespace platform {

/// The protocol that is spoken with a proxy.
enum class ProxyKind : std::uint8_t {
  /// No proxy.
  none,
  /// An HTTP proxy: requests to http URLs are handed to it (RFC 9112, 3.2.2); connections to https URLs are tunnelled
  /// through it by CONNECT (RFC 9110, 9.3.6) and secured end to end.
  http,
  /// A SOCKS proxy of version 5 (RFC 1928), which carries every connection and resolves the names.
  socks5
};

/// How an HTTP proxy is told of its user.
///
///     configuration.connections.proxy = ProxyConfiguration::fromText("http://ada:secret@proxy.example:3128");
///     configuration.connections.proxy.authentication = ProxyAuthentication::digest;
enum class ProxyAuthentication : std::uint8_t {
  /// With the first request and before it asks, by Basic authentication (RFC 7617), also when it would ask for another
  /// scheme. Anybody on the way to the proxy can read the password.
  basic,
  /// When it asks, by Digest (RFC 7616, with the strongest of SHA-512/256, SHA-256 and MD5 that it offers): the
  /// password itself is never sent, and a proxy that asks for Basic alone is not told. Requests that a session sends
  /// before the proxy has asked are sent twice, and connections to servers behind a tunnel are made twice; the others
  /// know what is asked for.
  digest
};

/// The proxy of a session, and what is reached without it. A default-constructed value means no proxy. Nothing is read
/// from the environment.
///
///     configuration.connections.proxy = ProxyConfiguration::fromText("http://user:secret@proxy.example:3128");
///     configuration.connections.proxy.exceptions = {"intranet.example", "10.0.0.0/8"};
struct CORVANE_API ProxyConfiguration {
  /// Default: none.
  ProxyKind kind = ProxyKind::none;
  /// The proxy's name or address, without brackets.
  std::string host;
  /// From 1; there is no default.
  std::uint16_t port = 0;
  /// What the proxy is told of its user, and nobody else. A SOCKS proxy is told when it asks (RFC 1929), and anybody on
  /// the way to it can read the password. Both empty, the default: nothing.
  std::string user;
  std::string password;
  /// How an HTTP proxy is told. Default: `basic`. Where the proxy refuses a tunnel to the end, the request fails with
  /// `URLErrorCode::httpBadProxyCredentials`; where it refuses a request to an http URL, that has the response (407).
  /// With `digest`, a body that can be read once is asked for by "Expect: 100-continue" (RFC 9110, 10.1.1) until the
  /// proxy has asked for credentials; where the digest is to cover the body ("auth-int" alone), a body from a file or a
  /// stream has the 407 as its response.
  ProxyAuthentication authentication = ProxyAuthentication::basic;
  /// What is reached without the proxy: domains with all hosts in them ("example.com" is also "www.example.com"; a dot
  /// or "*." before it changes nothing), addresses, and networks of addresses in CIDR notation (RFC 4632), such as
  /// "10.0.0.0/8" or "fd00::/8", which stand for URLs whose host is such an address: no name is looked up for this.
  /// IPv4 has four decimal numbers here: "10/8" and "010.0.0.0/8" are faults. Default: none.
  std::vector<std::string> exceptions;
  /// Whether this machine is reached without the proxy: "localhost", names below it, and loopback addresses. Otherwise
  /// they mean the proxy's machine. Default: true.
  bool exceptsLoopback = true;

  /// From a URL: "http://host:port" or "socks5h://host:port", before the host optionally "user:password@", with percent
  /// encoding. "socks5" is the same as "socks5h". Throws an `Error` ("NSOSStatusErrorDomain", -50) with a sentence, in
  /// which no password is, for anything else, https to the proxy itself included.
  static ProxyConfiguration fromText(std::string_view text);

  /// Empty when sessions can use it, otherwise a sentence that names the fault: a host, a port or an exception that is
  /// none, credentials that the protocol cannot carry. Never the password itself.
  std::string problem() const;
};

}  // namespace platform
