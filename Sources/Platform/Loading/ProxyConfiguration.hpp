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
  /// What the proxy is told of its user. An HTTP proxy is told at once, with the first request and before it asks, by
  /// Basic authentication (RFC 7617), also when it would ask for another scheme: Digest is not supported here. A SOCKS
  /// proxy is told when it asks (RFC 1929). Anybody on the way to the proxy can read either. Sent to the proxy alone.
  /// Both empty, the default: nothing.
  std::string user;
  std::string password;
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
