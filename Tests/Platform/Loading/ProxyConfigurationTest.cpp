#include "Platform/Loading/ProxyConfiguration.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Platform/Foundation/Error.hpp"
#include "Platform/Loading/ConnectionConfiguration.hpp"
#include "Platform/Loading/Internal/ProxyOptions.hpp"

namespace platform {
namespace {

using testing::HasSubstr;
using testing::Not;

std::string refusalOf(std::string_view text) {
  try {
    ProxyConfiguration::fromText(text);
  } catch (const Error& error) {
    return error.message();
  }
  return {};
}

TEST(ProxyConfigurationTest, isReadFromAURL) {
  const auto http = ProxyConfiguration::fromText("HTTP://ad%61:s%3Acret%40@Proxy.example:3128/");
  EXPECT_EQ(http.kind, ProxyKind::http);
  EXPECT_EQ(http.host, "Proxy.example");
  EXPECT_EQ(http.port, 3128);
  EXPECT_EQ(http.user, "ada");
  EXPECT_EQ(http.password, "s:cret@");

  const auto socks = ProxyConfiguration::fromText("socks5h://[2001:db8::7]:1080");
  EXPECT_EQ(socks.kind, ProxyKind::socks5);
  EXPECT_EQ(detail::proxyOf(socks).host, "2001:db8::7");
  EXPECT_EQ(ProxyConfiguration::fromText("socks5://a:1").kind, ProxyKind::socks5);
}

TEST(ProxyConfigurationTest, refusesOtherURLsWithoutTellingThePassword) {
  for (const char* text :
       {"", "proxy:3128", "https://u:secret@proxy:3128", "ftp://u:secret@proxy:3128", "http://u:secret@proxy",
        "http://u:secret@proxy:0", "http://u:secret@proxy:3128/path", "http://u:secret@proxy:3128?query",
        "http://u:secret@:3128", "http://u:secret@a b:3128", "http://a%3Ab:secret@proxy:3128", "socks5h://u@proxy:1080",
        // Credentials in the wrong place, or encoded as a whole.
        "http://bob%3Asecret@proxy:3128", "http://bob%3Asecret%40proxy:3128", "bob:secret@proxy:3128",
        "bob:secret://@proxy:3128", "secret://proxy:3128"}) {
    EXPECT_THAT(refusalOf(text), testing::AllOf(Not(""), Not(HasSubstr("secret")))) << text;
  }
  EXPECT_THAT(refusalOf("https://proxy:3128"), HasSubstr("TLS connection to the proxy"));
}

TEST(ProxyConfigurationTest, findsFaults) {
  ProxyConfiguration proxy{.kind = ProxyKind::socks5, .host = "proxy", .port = 1080};
  EXPECT_EQ(proxy.problem(), "");
  proxy.exceptions = {"example.test", ".example.test", "*.example.test", "10.0.0.0/8", "fd00::/8", "[::1]", "::1"};
  EXPECT_EQ(proxy.problem(), "");

  for (const char* exception : {"", ".", "10.0.0.0/33", "a b", "example.test:80", "a/8", "*", "10/8", "192.168/16",
                                "010.0.0.0/8", "10", "127.1", "*.10.", "0x7f.0.0.1", "::ffff:10.0.0.0/8"}) {
    proxy.exceptions = {exception};
    EXPECT_THAT(proxy.problem(), HasSubstr("neither a domain nor a network")) << exception;
  }
  proxy.exceptions.clear();
  proxy.user = std::string(256, 'a');
  proxy.password = "b";
  EXPECT_THAT(proxy.problem(), HasSubstr("255 bytes"));
  proxy.kind = ProxyKind::http;
  EXPECT_EQ(proxy.problem(), "");
  proxy.password = "b\r\nEvil: c";
  EXPECT_THAT(proxy.problem(), HasSubstr("control character"));
  proxy.host = "a/b";
  EXPECT_THAT(proxy.problem(), HasSubstr("neither a name nor an address"));
}

TEST(ProxyConfigurationTest, hasDigestForAnHTTPProxyWithAUser) {
  ProxyConfiguration proxy{
      .kind = ProxyKind::http, .host = "proxy", .port = 1, .authentication = ProxyAuthentication::digest};
  EXPECT_THAT(proxy.problem(), HasSubstr("needs a user name"));
  proxy.user = "a:b";  // Basic could not carry the colon
  EXPECT_EQ(proxy.problem(), "");
  proxy.password = "c\n";
  EXPECT_THAT(proxy.problem(), HasSubstr("control character"));
  proxy.password = "c";
  proxy.kind = ProxyKind::socks5;
  EXPECT_THAT(proxy.problem(), HasSubstr("SOCKS does not have it"));
}

TEST(ProxyConfigurationTest, namesAFaultWithoutThePasswordWhereverItIs) {
  const ProxyConfiguration good{.kind = ProxyKind::http, .host = "proxy", .port = 3128};
  std::vector<ProxyConfiguration> all(4, good);
  all[0].user = "bob:secret";
  all[1].host = "bob:secret@proxy.example";
  all[2].host = "bob:secret";
  all[3].exceptions = {"bob:secret@intranet.example"};
  for (const ProxyConfiguration& each : all) {
    EXPECT_THAT(each.problem(), testing::AllOf(Not(""), Not(HasSubstr("secret"))));
  }
}

TEST(ProxyConfigurationTest, excludesAUnixSocket) {
  ConnectionConfiguration connections;
  connections.proxy = ProxyConfiguration::fromText("http://proxy:3128");
  connections.unixSocketPath = "/run/daemon";

  EXPECT_THAT(connections.problem(), HasSubstr("not both"));
}

TEST(ProxyConfigurationTest, readsExceptionsAsHostsAreCompared) {
  ProxyConfiguration configuration = ProxyConfiguration::fromText("http://proxy:3128");
  configuration.exceptions = {
      "*.B\xC3\xBC"
      "cher.example.",
      "10.0.0.0/8"};
  const networking::Proxy proxy = detail::proxyOf(configuration);

  EXPECT_FALSE(proxy.serves("www.xn--bcher-kva.example"));
  EXPECT_FALSE(proxy.serves("10.9.8.7"));
  EXPECT_TRUE(proxy.serves("example"));
}

}  // namespace
}  // namespace platform
