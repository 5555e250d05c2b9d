#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Platform/Export.hpp"
#include "Platform/Loading/HTTPHeaderFields.hpp"

namespace corvane {

/// Which values never appear in what is written about exchanges: each is replaced by "REDACTED". A default-constructed
/// value redacts nothing.
///
///     HTTPRedaction redaction = HTTPRedaction::secrets();
///     redaction.headerFields.push_back("X-Session");
///     redaction.queryItems.push_back("invitation");
///
/// Bodies are left as they are.
struct CORVANE_API HTTPRedaction {
  /// What stands in place of a value.
  static constexpr const char* mark = "REDACTED";

  /// Names of header fields of requests and responses, in any case.
  std::vector<std::string> headerFields;
  /// Names of query items in URLs, percent-decoded, in any case. They also apply to the fragment of a URL, and to the
  /// URLs in "Location", "Content-Location" and "Referer".
  std::vector<std::string> queryItems;
  /// Whether user and password of a URL ("https://user:password@host/") are replaced. Default: false.
  bool hidesURLCredentials = false;

  /// What carries credentials as a rule: the fields Authorization, Proxy-Authorization, Cookie, Set-Cookie and
  /// X-API-Key; the query items access_token, refresh_token, id_token, token, code, key, api_key, apikey,
  /// client_secret, password, signature, sig, X-Amz-Signature and X-Amz-Security-Token; user and password.
  static HTTPRedaction secrets();

  /// Whether nothing is redacted.
  bool isEmpty() const { return headerFields.empty() && queryItems.empty() && !hidesURLCredentials; }
  /// The fields, with the values that may be shown.
  platform::HTTPHeaderFields redacted(const platform::HTTPHeaderFields& fields) const;
  /// The value of a field as it may be shown.
  std::string redactedValue(std::string_view fieldName, std::string_view value) const;
  /// The text with every http and https URL in it as it may be shown: for messages of errors.
  std::string redactedText(std::string_view text) const;
  /// The text of a URL, or of a reference to one, as it may be shown.
  std::string redactedURL(std::string_view url) const;

  friend bool operator==(const HTTPRedaction&, const HTTPRedaction&) = default;
};

}  // namespace corvane
