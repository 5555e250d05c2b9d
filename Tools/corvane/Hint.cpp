#include "Hint.hpp"

#include <Platform/Foundation/Detail/ASCII.hpp>
#include <algorithm>
#include <optional>
#include <string>

#include "ToolOptions.hpp"

using namespace corvane;
namespace URLErrorCode = platform::URLErrorCode;

namespace {

constexpr const char* proxyCredentials =
    "name and password stand in the URL of --proxy: http://NAME:PASSWORD@HOST:PORT";

constexpr const char* retrying = "--retry interval=1,limit=3,transient tries again";

bool isRepeated(const ToolOptions& options) { return options.retry || options.hasSeveralResponses(); }

/// Whether a server may get it twice without harm (RFC 9110, 9.2.1).
bool isSafe(HTTPMethod method) { return method == HTTPMethod::get || method == HTTPMethod::head; }

bool hasProxy(const ToolOptions& options) { return options.client.connections.proxy.kind != platform::ProxyKind::none; }

bool usesDigest(const ToolOptions& options) {
  const auto& used = options.client.interceptors;
  return std::any_of(used.begin(), used.end(),
                     [](const auto& each) { return dynamic_cast<const DigestAuthentication*>(each.get()) != nullptr; });
}

std::string hintForChallenge(const HTTPErrorResponse* response, const ToolOptions& options) {
  if (options.client.interceptors.empty() && !options.headers.find("Authorization"))
    return "--user NAME authenticates, --bearer TOKEN by a token";
  const auto challenge = response ? response->header("WWW-Authenticate") : std::nullopt;
  const bool asksForDigest = challenge && platform::detail::equalsIgnoringCase(challenge->substr(0, 6), "Digest");
  return asksForDigest && !usesDigest(options) ? "the server asks for --auth digest" : "";
}

bool usesBasicAtProxy(const ToolOptions& options) {
  return options.client.connections.proxy.authentication == platform::ProxyAuthentication::basic;
}

std::string hintForProxy(const HTTPErrorResponse* response, const ToolOptions& options) {
  const auto challenge = response ? response->header("Proxy-Authenticate") : std::nullopt;
  const bool asksForDigest = challenge && platform::detail::equalsIgnoringCase(challenge->substr(0, 6), "Digest");
  return asksForDigest && usesBasicAtProxy(options) ? "the proxy asks for --proxy-auth digest" : proxyCredentials;
}

/// The error says what a proxy asks for that refuses a tunnel.
std::string hintForTunnel(const ToolOptions& options) {
  std::string hint = proxyCredentials;
  if (usesBasicAtProxy(options)) hint += "; for one that asks for digest, there is --proxy-auth digest";
  return hint;
}

std::string hintForStatus(int status, const HTTPErrorResponse* response, const ToolOptions& options) {
  switch (status) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
      return response && !response->header("Location") ? "the response does not say where to go: it has no Location"
                                                       : "";
    case 401:
      return hintForChallenge(response, options);
    case 407:
      return hasProxy(options) ? hintForProxy(response, options) : "";
    case 429:
      return isRepeated(options) ? ""
                                 : "--retry interval=1,limit=3,transient,retry-after waits as long as the server asks";
    case 502:
    case 503:
    case 504:
      return isRepeated(options) ? "" : retrying;
    default:
      return "";
  }
}

/// Of the system; 0 where it had none.
bool hasSystemError(const Error& error) {
  const auto userInfo = error.userInfo();
  const auto* const code = userInfo.find(platform::URLErrorKey::transportCode);
  return code && code->integer().value_or(0) != 0;
}

std::string hintForTransport(const Error& error, const ToolOptions& options) {
  const bool isSecure =
      std::any_of(options.urls.begin(), options.urls.end(), [](const URL& url) { return url.scheme() == "https"; });
  switch (error.code()) {
    case URLErrorCode::cannotFindHost:
    case URLErrorCode::dnsLookupFailed:
      return "is the name of the host written as it should be?";
    case URLErrorCode::cannotConnectToHost:
      return hasProxy(options) ? "do the proxy and the server run, and are their ports the right ones?"
                               : "does the server run, and is the port the right one?";
    case URLErrorCode::httpProxyConnectionFailure:
    case URLErrorCode::httpsProxyConnectionFailure:
      return hasSystemError(error) ? "does the proxy run, and are its name and its port right?" : "";
    case URLErrorCode::httpBadProxyCredentials:
      return hintForTunnel(options);
    case URLErrorCode::socks5BadCredentials:
    case URLErrorCode::socks5NoAcceptableMethod:
      return proxyCredentials;
    case URLErrorCode::networkConnectionLost:
      if (options.continuesDownload) return "the same command goes on where it ended, if the server lets it";
      return isRepeated(options) || !isSafe(options.method) ? "" : retrying;
    case URLErrorCode::cannotParseResponse:
      return isSecure ? "is it a server for HTTP, and is the port the right one?"
                      : "is it a server for HTTP? If the port speaks TLS, the URL begins with https://";
    case URLErrorCode::httpTooManyRedirects:
      return "--follow N follows more of them, --follow no --include shows the first";
    case URLErrorCode::redirectToNonExistentLocation:
    case URLErrorCode::unsupportedURL:
      return "--follow no --include shows the redirect";
    case URLErrorCode::notConnectedToInternet:
      return options.waitsForConnectivity ? "" : "--wait-for-connectivity waits until there is a network";
    case URLErrorCode::timedOut:
      return "--timeout SECONDS lets it take longer";
    case URLErrorCode::serverCertificateHasUnknownRoot:
      return "--trust FILE trusts a certificate of your own, in DER";
    case URLErrorCode::serverCertificateHasBadDate:
    case URLErrorCode::serverCertificateNotYetValid:
      return "is the clock of this machine right? If so, the server needs another certificate";
    case URLErrorCode::clientCertificateRequired:
      return "this tool has no client certificates; the library has: TLSConfiguration::identity";
    case URLErrorCode::secureConnectionFailed:
      return isSecure ? "does the port speak TLS? If not, the URL begins with http://" : "";
    case URLErrorCode::dataLengthExceedsMaximum:
      return "--download saves a body of any size";
    default:
      return "";
  }
}

}  // namespace

std::string hintFor(const Error& error, const ToolOptions& options) {
  if (const auto* response = error.as<HTTPResponseError>()) {
    return response->status()
               ? hintForStatus(error.response() ? error.response()->statusCode() : response->status()->rawValue(),
                               error.response(), options)
               : "";
  }
  const bool isTransport = error.is<CFNetworkErrors>() || error.domain() == platform::NSURLErrorDomain;
  return isTransport ? hintForTransport(error, options) : "";
}
