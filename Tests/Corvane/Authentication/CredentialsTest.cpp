#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "../Transport/InterceptorFixture.hpp"
#include "Corvane/Authentication/BasicAuthentication.hpp"
#include "Corvane/Authentication/DigestAuthentication.hpp"

namespace corvane {
namespace {

using testing::HasSubstr;
using testing::Not;
using testkit::MockResponse;
using testkit::ReceivedRequest;

class CredentialsTest : public InterceptorTest {
 protected:
  std::vector<URL> origin() const { return {server.url()}; }
  void addDigest() { add(std::make_shared<DigestAuthentication>("ada", "secret", origin())); }
  static MockResponse challenged(const std::string& nonce, const std::string& more = "qop=auth") {
    return MockResponse(401)
        .header("WWW-Authenticate", "Basic realm=\"r\"")
        .header("WWW-Authenticate", "Digest realm=\"r\", nonce=\"" + nonce + "\", algorithm=SHA-256, " + more);
  }
  static bool isAt(const ReceivedRequest& request, std::string_view target) { return request.target == target; }
  static MockResponse redirection(int status) { return MockResponse(status).header("Location", "/new"); }
  /// As a server that refuses a digest for another target with 400 (RFC 7616, 3.4.6).
  template <class Response>
  static MockResponse strict(const ReceivedRequest& request, Response response) {
    const auto digest = request.header("Authorization");
    if (!digest) return challenged("n1");
    const bool isForThis = digest->find("uri=\"" + request.target + "\"") != std::string::npos;
    return isForThis ? response() : MockResponse(400);
  }
  std::string takeAuthorization() { return server.takeRequest().header("Authorization").value_or("none"); }
};

TEST_F(CredentialsTest, sendsUserAndPasswordUnasked) {
  add(std::make_shared<BasicAuthentication>("Aladdin", "open sesame", origin()));
  server.enqueue(MockResponse(200).text("in"));

  EXPECT_EQ(bodyOf(get()), "in");
  // The example of RFC 7617, 2.
  EXPECT_EQ(takeAuthorization(), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

TEST_F(CredentialsTest, sendsThemInUTF8) {
  add(std::make_shared<BasicAuthentication>("test", "123\u00A3", origin()));
  server.enqueue(MockResponse(200));

  bodyOf(get());

  // The example of RFC 7617, 2.1.
  EXPECT_EQ(takeAuthorization(), "Basic dGVzdDoxMjPCow==");
}

TEST_F(CredentialsTest, keepsThemFromOtherOrigins) {
  testkit::TestServer other;
  add(std::make_shared<BasicAuthentication>("ada", "secret", std::vector<URL>{other.url()}));
  server.enqueue(MockResponse(200));
  other.enqueue(MockResponse(302).header("Location", server.url("/away")));
  server.enqueue(MockResponse(200));

  bodyOf(get());
  bodyOf(InterceptedGet{.url = other.url()});

  EXPECT_EQ(takeAuthorization(), "none");
  EXPECT_EQ(takeAuthorization(), "none");
  EXPECT_TRUE(other.takeRequest().hasHeader("Authorization"));
}

TEST_F(CredentialsTest, stayBehindWhereALaterInterceptorChangesTheOrigin) {
  testkit::TestServer other;
  other.handleAll([](const ReceivedRequest&) { return MockResponse(200); });
  add(std::make_shared<BasicAuthentication>("ada", "secret", origin()));
  add(HTTPInterceptor::changing([url = other.url()](URLRequest& request) { request.url = url; }));

  bodyOf(get());
  bodyOf(InterceptedGet{.url = server.url(), .headers = {{"Cookie", "own"}, {"Authorization", "Own"}}});

  const auto first = other.takeRequest();
  EXPECT_FALSE(first.hasHeader("Authorization"));
  const auto second = other.takeRequest();
  EXPECT_EQ(second.header("Authorization"), "Own");
  EXPECT_EQ(second.header("Cookie"), "own");
}

TEST_F(CredentialsTest, areThoseThatALaterInterceptorSetsForItsOrigin) {
  testkit::TestServer other;
  other.handleAll([](const ReceivedRequest&) { return MockResponse(200); });
  add(std::make_shared<BasicAuthentication>("ada", "secret", origin()));
  add(HTTPInterceptor::changing([url = other.url()](URLRequest& request) {
    request.url = url;
    request.allHTTPHeaderFields.set("Authorization", "Other");
  }));

  bodyOf(get());

  EXPECT_EQ(other.takeRequest().header("Authorization"), "Other");
}

TEST_F(CredentialsTest, leavesARequestWithItsOwnAlone) {
  add(std::make_shared<BasicAuthentication>("ada", "secret", origin()));
  server.enqueue(MockResponse(200));

  bodyOf(InterceptedGet{.url = server.url(), .headers = {{"Authorization", "Own"}}});

  EXPECT_EQ(takeAuthorization(), "Own");
}

TEST_F(CredentialsTest, refusesWhatCannotBeSent) {
  EXPECT_THROW(BasicAuthentication("a:b", "p", origin()), Error);
  EXPECT_THROW(BasicAuthentication("a", "line\nbreak", origin()), Error);
  EXPECT_THROW(BasicAuthentication("a", "p", {}), Error);
  EXPECT_THROW(DigestAuthentication("a\n", "p", origin()), Error);
  EXPECT_THROW(DigestAuthentication("a", "p", {URL("file:///etc")}), Error);
}

TEST_F(CredentialsTest, respondsToADigestChallenge) {
  addDigest();
  server.enqueue(challenged("n1"));
  server.enqueue(MockResponse(200).text("in"));

  EXPECT_EQ(bodyOf(get("/a?b=c")), "in");

  EXPECT_EQ(takeAuthorization(), "none");
  const std::string value = takeAuthorization();
  EXPECT_THAT(value, HasSubstr("Digest username=\"ada\", realm=\"r\", uri=\"/a?b=c\", algorithm=SHA-256"));
  EXPECT_THAT(value, HasSubstr("nonce=\"n1\", nc=00000001"));
}

TEST_F(CredentialsTest, usesAKnownNonceBeforehand) {
  addDigest();
  server.enqueue(challenged("n1"));
  server.enqueue(MockResponse(200));
  server.enqueue(MockResponse(200));

  bodyOf(get());
  bodyOf(get());

  EXPECT_EQ(server.requestCount(), 3);
  takeAuthorization();
  takeAuthorization();
  EXPECT_THAT(takeAuthorization(), HasSubstr("nonce=\"n1\", nc=00000002"));
}

TEST_F(CredentialsTest, takesAnotherNonceForAStaleOne) {
  addDigest();
  server.enqueue(challenged("n1"));
  server.enqueue(challenged("n2", "qop=auth, stale=true"));
  server.enqueue(MockResponse(200).text("in"));

  EXPECT_EQ(bodyOf(get()), "in");

  takeAuthorization();
  takeAuthorization();
  EXPECT_THAT(takeAuthorization(), HasSubstr("nonce=\"n2\", nc=00000001"));
}

TEST_F(CredentialsTest, takesTheNextNonceOfTheServer) {
  addDigest();
  server.enqueue(challenged("n1"));
  server.enqueue(MockResponse(200).header("Authentication-Info", "nextnonce=\"n2\""));
  server.enqueue(MockResponse(200));

  bodyOf(get());
  bodyOf(get());

  takeAuthorization();
  takeAuthorization();
  EXPECT_THAT(takeAuthorization(), HasSubstr("nonce=\"n2\", nc=00000001"));
}

TEST_F(CredentialsTest, givesUpWhereThePasswordIsWrong) {
  addDigest();
  server.handleAll([](const ReceivedRequest&) { return challenged("fresh"); });

  EXPECT_EQ(failureOf(get()), Error(HTTPResponseError::unacceptableStatus(HTTPStatus::unauthorized)));
  EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(CredentialsTest, coversABodyWhereTheServerAsksForIt) {
  addDigest();
  server.enqueue(challenged("n1", "qop=\"auth-int\""));
  server.enqueue(MockResponse(200).text("in"));

  EXPECT_EQ((InterceptedPost{.body = "text", .url = server.url()}.send().get().body.text()), "in");

  takeAuthorization();
  EXPECT_THAT(takeAuthorization(), HasSubstr("qop=auth-int"));
}

TEST_F(CredentialsTest, followsARedirectWithinTheOrigin) {
  addDigest();
  server.handleAll([](const ReceivedRequest& request) {
    return strict(request, [&] { return isAt(request, "/old") ? redirection(302) : MockResponse(200).text("in"); });
  });

  EXPECT_EQ(bodyOf(get("/old")), "in");
  EXPECT_EQ(bodyOf(get("/old")), "in");
}

TEST_F(CredentialsTest, followsARedirectAfterAPostWithoutPostingAgain) {
  addDigest();
  const auto orders = std::make_shared<std::atomic<int>>(0);
  server.handleAll([orders](const ReceivedRequest& request) {
    return strict(request, [&] {
      if (request.method != "POST") return MockResponse(200).text(request.method + request.body);
      ++*orders;
      return redirection(303);
    });
  });

  EXPECT_EQ((InterceptedPost{.body = "order", .url = server.url("/old")}.send().get().body.text()), "GET");
  EXPECT_EQ(*orders, 1);
}

TEST_F(CredentialsTest, goesOnWithTheBodyWhereARedirectKeepsIt) {
  addDigest();
  server.handleAll([](const ReceivedRequest& request) {
    return strict(request, [&] {
      return isAt(request, "/old") ? redirection(307) : MockResponse(200).text(request.method + " " + request.body);
    });
  });

  EXPECT_EQ((InterceptedPost{.body = "order", .url = server.url("/old")}.send().get().body.text()), "POST order");
}

TEST_F(CredentialsTest, respondsToAnotherRealmWithTheSameNonce) {
  addDigest();
  server.handleAll([](const ReceivedRequest& request) {
    const std::string realm = isAt(request, "/a") ? "first" : "second";
    const bool isIn = request.header("Authorization").value_or("").find("realm=\"" + realm) != std::string::npos;
    const std::string challenge = "Digest realm=\"" + realm + "\", nonce=\"constant\", qop=auth";
    return isIn ? MockResponse(200).text(realm) : MockResponse(401).header("WWW-Authenticate", challenge);
  });

  EXPECT_EQ(bodyOf(get("/a")), "first");
  EXPECT_EQ(bodyOf(get("/b")), "second");
}

TEST_F(CredentialsTest, doesNotRespondToTheChallengeOfAStranger) {
  testkit::TestServer other;
  addDigest();
  server.enqueue(MockResponse(302).header("Location", other.url("/away")));
  other.enqueue(challenged("n1"));

  EXPECT_EQ(failureOf(get()), Error(HTTPResponseError::unacceptableStatus(HTTPStatus::unauthorized)));
  EXPECT_EQ(server.requestCount(), 1);
  EXPECT_FALSE(other.takeRequest().hasHeader("Authorization"));
}

struct ProducedPut : UploadRequestable<ProducedPut, DataResponse, HTTPBodyProducer> {
  HTTPBodyProducer body;
  URL url;
  HTTPMethod method = HTTPMethod::put;
  std::optional<std::string> sessionConfigurationIdentifier = interceptedIdentifier;
  HTTPHeaders sharedHeaders() const { return {}; }
};

HTTPBodyProducer readOnce() {
  const auto isRead = std::make_shared<bool>(false);
  return HTTPBodyProducer([isRead]() -> std::optional<Data> {
    if (std::exchange(*isRead, true)) return std::nullopt;
    return Data("once");
  });
}

TEST_F(CredentialsTest, sparesABodyThatCanBeReadOnceUntilTheChallengeIsKnown) {
  addDigest();
  server.enqueue(challenged("n1").beforeRequestBody());
  server.enqueue(MockResponse(200).text("in"));
  const ProducedPut request{.body = readOnce(), .url = server.url()};

  EXPECT_EQ(request.send().get().body.text(), "in");

  EXPECT_EQ(server.takeRequest().header("Expect"), "100-continue");
  EXPECT_EQ(server.takeRequest().body, "once");
}

TEST_F(CredentialsTest, learnsOfANonceAlsoWhereABodyIsGone) {
  addDigest();
  server.enqueue(challenged("n1"));
  server.enqueue(MockResponse(200));
  server.enqueue(challenged("n2", "qop=auth, stale=true"));
  server.enqueue(MockResponse(200));
  bodyOf(get());

  EXPECT_TRUE((ProducedPut{.body = readOnce(), .url = server.url()}.send().result().error()));
  EXPECT_EQ((ProducedPut{.body = readOnce(), .url = server.url()}.send().get().statusCode()), 200);

  for (int i = 0; i < 3; ++i) takeAuthorization();
  EXPECT_THAT(takeAuthorization(), HasSubstr("nonce=\"n2\", nc=00000001"));
}

}  // namespace
}  // namespace corvane
