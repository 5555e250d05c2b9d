#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stop_token>

#include "Corvane/Corvane.hpp"
#include "CorvaneTesting/CertificateAuthority.hpp"
#include "CorvaneTesting/MockNetwork.hpp"
#include "CorvaneTesting/Ports.hpp"
#include "CorvaneTesting/TestServer.hpp"
#include "Platform/Loading/URLErrorCodes.hpp"
#include "TestSupport/NetworkTime.hpp"
#include "TestSupport/ScriptedProxy.hpp"

/// Requests of a service whose connections go through a proxy.
namespace corvane {
namespace {

using namespace std::string_literals;
using platform::ProxyConfiguration;
using platform::ProxyKind;
using platform::SecCertificate;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testkit::CertificateAuthority;
using testkit::CertificateRequest;
using testkit::MockResponse;
using testkit::NetworkTime;
using testkit::ScriptedProxy;
using testkit::TestServer;
using testkit::Tls;
namespace URLErrorCode = platform::URLErrorCode;

struct ProxiedGet : DataGetRequestable<ProxiedGet> {
  URL url;
  HTTPHeaders headers;
  std::optional<std::string> sessionConfigurationIdentifier = "proxied";
  HTTPHeaders sharedHeaders() const { return headers; }
};

class ProxiedRequestTest : public ::testing::Test {
 protected:
  ~ProxiedRequestTest() override {
    HTTPClientConfiguration::removeAll();
    Corvane::resetSessions();
  }

  void useHTTP(std::uint16_t port) { use({.kind = ProxyKind::http, .host = "127.0.0.1", .port = port}); }
  void useSOCKS(std::uint16_t port) { use({.kind = ProxyKind::socks5, .host = "127.0.0.1", .port = port}); }
  void use(ProxyConfiguration proxy) {
    configuration_.connections.proxy = std::move(proxy);
    use();
  }
  void use() { HTTPClientConfiguration::set("proxied", configuration_); }
  ProxyConfiguration& proxy() { return configuration_.connections.proxy; }
  static std::string get(const std::string& url) { return ProxiedGet{.url = url}.send().get().body.text(); }
  static std::int64_t codeOf(const std::string& url) { return failureOf(url).code(); }
  static Error failureOf(const std::string& url) {
    const auto result = ProxiedGet{.url = url}.send().result();
    EXPECT_TRUE(result.error());
    return result.error() ? *result.error() : Error("none", 0, "");
  }
  static std::string reasonOf(const Error& error) {
    const auto* const network = error.as<CFNetworkErrors>();
    return network && network->underlyingError() ? network->underlyingError()->message() : "";
  }

  HTTPClientConfiguration configuration_;
};

TEST_F(ProxiedRequestTest, goesToAnHTTPProxyAsAWholeURL) {
  TestServer server;
  server.enqueue(MockResponse(200).text("forwarded"));
  useHTTP(server.port());
  proxy().user = "ada";
  proxy().password = "secret";
  use();

  EXPECT_EQ(get("http://user:word@Service.test:8080/a%20b?c=d#e"), "forwarded");

  const auto request = server.takeRequest();
  EXPECT_EQ(request.target, "http://Service.test:8080/a%20b?c=d");
  EXPECT_EQ(request.header("Host"), "Service.test:8080");
  EXPECT_EQ(request.header("Proxy-Authorization"), "Basic YWRhOnNlY3JldA==");
}

TEST_F(ProxiedRequestTest, sharesTheConnectionToAForwardingProxyWithOtherHosts) {
  TestServer server;
  server.handleAll([](const auto& request) { return MockResponse(200).text(request.target); });
  useHTTP(server.port());

  EXPECT_EQ(get("http://one.test/"), "http://one.test/");
  EXPECT_EQ(get("http://two.test"), "http://two.test/");
  EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(ProxiedRequestTest, reachesThisMachineAndExceptionsWithoutTheProxy) {
  TestServer server;
  server.handleAll([](const auto& request) { return MockResponse(200).text(request.target); });
  const std::string port = ":" + std::to_string(server.port());
  useHTTP(testkit::unusedPort());
  proxy().exceptions = {"direct.test"};
  configuration_.connections.hostAddresses = {{"a.direct.test", {"127.0.0.1"}}};
  use();

  EXPECT_EQ(get("http://127.0.0.1" + port + "/one"), "/one");
  EXPECT_EQ(get("http://localhost" + port + "/two"), "/two");
  EXPECT_EQ(get("http://a.direct.test" + port + "/three"), "/three");

  proxy().exceptsLoopback = false;
  use();
  EXPECT_EQ(codeOf("http://127.0.0.1" + port + "/four"), URLErrorCode::httpProxyConnectionFailure);
}

TEST_F(ProxiedRequestTest, tellsTheProxyAloneWhoItsUserIs) {
  TestServer origin;
  origin.handleAll([](const auto&) { return MockResponse(200).text("direct"); });
  const std::string target = "http://direct.test:" + std::to_string(origin.port()) + "/";
  TestServer server;
  server.enqueue(MockResponse(302).header("Location", target));
  useHTTP(server.port());
  proxy().user = "ada";
  proxy().exceptions = {"direct.test"};
  configuration_.connections.hostAddresses = {{"direct.test", {"127.0.0.1"}}};
  use();

  const ProxiedGet request{.url = "http://service.test/", .headers = {{"Proxy-Authorization", "Basic own"}}};
  EXPECT_EQ(request.send().get().body.text(), "direct");

  EXPECT_EQ(server.takeRequest().header("Proxy-Authorization"), "Basic YWRhOg==");
  EXPECT_EQ(origin.takeRequest().header("Proxy-Authorization"), std::nullopt);
  EXPECT_EQ(origin.requests().front().target, "/");
}

TEST_F(ProxiedRequestTest, followsARedirectFromAnExceptionToTheProxy) {
  TestServer server;
  server.enqueue(MockResponse(200).text("forwarded"));
  TestServer origin;
  origin.enqueue(MockResponse(302).header("Location", "http://service.test/next"));
  useHTTP(server.port());

  EXPECT_EQ(get(origin.url()), "forwarded");
  EXPECT_EQ(server.takeRequest().target, "http://service.test/next");
}

TEST_F(ProxiedRequestTest, followsNoRedirectToAHostThatLooksLikeAnAddressWithAPortOrAZone) {
  for (const char* host : {"a%25b.test", "a%3A22", "10.0.0.1%25lo", "fe80%3A%3A1%25lo"}) {
    TestServer server;
    server.enqueue(MockResponse(302).header("Location", "http://" + std::string(host) + "/"));
    server.handleAll([](const auto&) { return MockResponse(200); });
    useHTTP(server.port());

    EXPECT_EQ(codeOf("http://service.test/"), URLErrorCode::badURL) << host;
    EXPECT_EQ(server.requestCount(), 1) << host;
  }
}

TEST_F(ProxiedRequestTest, tellsAMockNetworkNothingThatIsMeantForTheProxy) {
  TestServer server;
  server.enqueue(MockResponse(200).text("forwarded"));
  useHTTP(server.port());
  proxy().user = "ada";
  use();
  testkit::MockNetwork network;
  network.record({});
  network.on("http://mocked.test/").respond([](const testkit::SentRequest& request) {
    return testkit::NetworkResponse().text(request.header("Proxy-Authorization").value_or("nothing"));
  });

  EXPECT_EQ(get("http://mocked.test/"), "nothing");
  EXPECT_EQ(get("http://service.test/"), "forwarded");

  EXPECT_EQ(server.takeRequest().header("Proxy-Authorization"), "Basic YWRhOg==");
  const auto recorded = network.recording().exchanges;
  ASSERT_EQ(recorded.size(), 1U);
  EXPECT_EQ(recorded.front().requestHeaders.value("Proxy-Authorization"), std::nullopt);
}

TEST_F(ProxiedRequestTest, deliversTheResponseOfAProxyThatWantsCredentials) {
  TestServer server;
  server.enqueue(MockResponse(407).header("Proxy-Authenticate", "Basic realm=\"p\""));
  useHTTP(server.port());

  const Error error = failureOf("http://service.test/");
  ASSERT_TRUE(error.response());
  EXPECT_EQ(error.response()->statusCode(), 407);
}

/// Over TLS to "service.test", which only the proxy can find.
class TunnelledRequestTest : public ProxiedRequestTest {
 protected:
  TunnelledRequestTest() {
    configuration_.tls.anchors = SecCertificate::listFromPEM(Data(root_.certificate().pem()));
    server_.handleAll([](const auto& request) { return MockResponse(200).text(request.target); });
    proxy_.leadTo("service.test", server_.port());
  }
  CertificateRequest certificate() const { return {.dnsNames = {"service.test"}}; }

  const CertificateAuthority root_;
  TestServer server_{Tls(root_.issue(certificate()))};
  ScriptedProxy proxy_;
};

TEST_F(TunnelledRequestTest, isSecuredFromEndToEndThroughATunnelThatIsKept) {
  useHTTP(proxy_.port());

  EXPECT_EQ(get("https://service.test/one"), "/one");
  EXPECT_EQ(get("https://service.test/two"), "/two");

  EXPECT_THAT(proxy_.requests(), ElementsAre("CONNECT service.test:443 HTTP/1.1\r\nHost: service.test:443\r\n\r\n"));
  const auto request = server_.takeRequest();
  EXPECT_EQ(request.sni, "service.test");
  EXPECT_EQ(request.header("Host"), "service.test");
  EXPECT_EQ(server_.connectionCount(), 1);
}

TEST_F(TunnelledRequestTest, trustsNoServerWithAnotherName) {
  proxy_.leadTo("other.test", server_.port());
  useHTTP(proxy_.port());

  EXPECT_EQ(codeOf("https://other.test/"), URLErrorCode::serverCertificateUntrusted);
  EXPECT_EQ(server_.requestCount(), 0);
  server_.takeFailures();
}

TEST_F(TunnelledRequestTest, keepsThePinsOfTheServer) {
  configuration_.tls.pins = {
      {.host = "service.test",
       .publicKeys = {"BAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="}}};
  useSOCKS(proxy_.port());

  EXPECT_EQ(codeOf("https://service.test/"), URLErrorCode::serverCertificateUntrusted);
  EXPECT_EQ(server_.requestCount(), 0);
  server_.takeFailures();
}

TEST_F(TunnelledRequestTest, tellsTheServerNothingThatIsMeantForTheProxy) {
  ScriptedProxy guarded({.user = "ada", .password = "secret"});
  guarded.leadTo("service.test", server_.port());
  useHTTP(guarded.port());
  proxy().user = "ada";
  proxy().password = "secret";
  use();

  ProxiedGet{.url = "https://service.test/", .headers = {{"Proxy-Authorization", "Basic own"}}}.send().get();

  EXPECT_THAT(guarded.requests(), ElementsAre(HasSubstr("Proxy-Authorization: Basic YWRhOnNlY3JldA==\r\n")));
  EXPECT_EQ(server_.takeRequest().header("Proxy-Authorization"), std::nullopt);
}

TEST_F(TunnelledRequestTest, saysThatTheProxyRefusesItsUser) {
  ScriptedProxy guarded({.user = "ada", .password = "secret"});
  useHTTP(guarded.port());
  EXPECT_EQ(codeOf("https://service.test/"), URLErrorCode::httpBadProxyCredentials);

  proxy().user = "ada";
  proxy().password = "wrong";
  use();
  const Error error = failureOf("https://service.test/");

  EXPECT_EQ(error.code(), URLErrorCode::httpBadProxyCredentials);
  EXPECT_THAT(reasonOf(error), testing::AllOf(HasSubstr("port " + std::to_string(guarded.port())),
                                              HasSubstr("refuses the user name"), Not(HasSubstr("wrong"))));
}

TEST_F(TunnelledRequestTest, saysThatTheProxyCannotReachTheHost) {
  useHTTP(proxy_.port());
  const Error refused = failureOf("https://unknown.test/");
  EXPECT_EQ(refused.code(), URLErrorCode::httpsProxyConnectionFailure);
  EXPECT_TRUE(isTransient(refused, nullptr));
  EXPECT_THAT(reasonOf(refused), HasSubstr("502 Bad Gateway"));

  useSOCKS(proxy_.port());
  const Error unreachable = failureOf("https://unknown.test/");
  EXPECT_EQ(unreachable.code(), URLErrorCode::cannotConnectToHost);
  EXPECT_THAT(reasonOf(unreachable), HasSubstr("cannot reach the host \"unknown.test\", port 443"));
}

TEST_F(TunnelledRequestTest, saysThatTheProxyCannotBeReached) {
  const std::uint16_t port = testkit::unusedPort();
  useHTTP(port);
  EXPECT_EQ(codeOf("http://service.test/"), URLErrorCode::httpProxyConnectionFailure);
  EXPECT_EQ(codeOf("https://service.test/"), URLErrorCode::httpsProxyConnectionFailure);

  useSOCKS(port);
  const Error error = failureOf("https://service.test/");
  EXPECT_EQ(error.code(), URLErrorCode::cannotConnectToHost);
  EXPECT_THAT(reasonOf(error), HasSubstr("the SOCKS proxy \"127.0.0.1\", port " + std::to_string(port)));
}

TEST_F(TunnelledRequestTest, goesThroughASOCKSProxyThatFindsTheName) {
  ScriptedProxy guarded({.user = "ada", .password = "secret"});
  guarded.leadTo("service.test", server_.port());
  TestServer plain;
  plain.enqueue(MockResponse(200).text("plain"));
  guarded.leadTo("plain.test", plain.port());
  use(ProxyConfiguration::fromText("socks5h://ada:secret@127.0.0.1:" + std::to_string(guarded.port())));

  EXPECT_EQ(get("https://service.test/one"), "/one");
  EXPECT_EQ(get("https://service.test/two"), "/two");
  EXPECT_EQ(get("http://plain.test:81/"), "plain");

  EXPECT_THAT(guarded.requests(), ElementsAre("SOCKS ada:secret@service.test:443", "SOCKS ada:secret@plain.test:81"));
  EXPECT_EQ(plain.takeRequest().target, "/");
}

TEST_F(TunnelledRequestTest, failsWhateverAProxyMakesOfIt) {
  struct Case {
    std::string reply;
    std::int64_t http;
    std::int64_t socks;
  };
  const auto broken = URLErrorCode::httpsProxyConnectionFailure;
  const auto unexpected = URLErrorCode::httpsProxyUnexpectedResponse;
  for (const auto& [reply, http, socks] :
       std::vector<Case>{{"HTTP/1.1 20", broken, URLErrorCode::socksUnsupportedServerVersion},
                         {"HTTP/1.1 200 OK\r\nA: b\r\n", broken, URLErrorCode::socksUnsupportedServerVersion},
                         {"HTTP/1.1 200 OK\r\n\r\nearly", unexpected, URLErrorCode::socksUnsupportedServerVersion},
                         {"\5\0\0"s, broken, broken},
                         {"\5\2\0\1\0\0\0\0\0\0"s, broken, URLErrorCode::socks5BadState},
                         {"\5\0\0\x7F\n"s, unexpected, URLErrorCode::socks5BadResponseAddress}}) {
    ScriptedProxy hostile({.reply = reply});
    useHTTP(hostile.port());
    EXPECT_EQ(codeOf("https://service.test/"), http) << reply;
    useSOCKS(hostile.port());
    EXPECT_EQ(codeOf("https://service.test/"), socks) << reply;
  }
}

TEST_F(TunnelledRequestTest, timesOutWhereTheProxySaysNothing) {
  ScriptedProxy silent({.reply = "HTTP/1.1 ", .holds = true});
  useHTTP(silent.port());
  NetworkTime time;
  auto future = ProxiedGet{.url = "https://service.test/"}.send();
  ASSERT_TRUE(silent.waitForRequests(1));

  time.pass(std::chrono::minutes(2));

  const auto result = future.result();
  ASSERT_TRUE(result.error());
  EXPECT_EQ(result.error()->code(), URLErrorCode::timedOut);
  EXPECT_TRUE(silent.waitUntilAllClosed());
}

TEST_F(TunnelledRequestTest, hasTheTimeOfAConnectionForTheTunnel) {
  ScriptedProxy silent({.holds = true});
  useSOCKS(silent.port());
  NetworkTime time;
  auto future = ProxiedGet{.url = "https://service.test/"}.send({.connectTimeout = std::chrono::seconds(5)});
  ASSERT_TRUE(silent.waitForRequests(1));

  time.pass(std::chrono::seconds(6));

  const auto result = future.result();
  ASSERT_TRUE(result.error());
  EXPECT_EQ(result.error()->code(), URLErrorCode::timedOut);
}

TEST_F(TunnelledRequestTest, isCancelledWhileTheProxyIsAsked) {
  ScriptedProxy silent({.holds = true});
  useHTTP(silent.port());
  std::stop_source stop;
  auto future = ProxiedGet{.url = "https://service.test/"}.send({.stop = stop.get_token()});
  ASSERT_TRUE(silent.waitForRequests(1));

  stop.request_stop();

  EXPECT_TRUE(future.result().error());
  EXPECT_TRUE(silent.waitUntilAllClosed());
}

}  // namespace
}  // namespace corvane
