#include "Hint.hpp"

#include <gtest/gtest.h>

#include "CommandLine.hpp"
#include "ToolOptions.hpp"

namespace {

using corvane::CFNetworkErrors;
using corvane::Error;
using corvane::HTTPResponseError;
using corvane::HTTPStatus;
namespace URLErrorCode = platform::URLErrorCode;

ToolOptions options(std::vector<const char*> words) {
  words.insert(words.begin(), "corvane");
  return ToolOptions::from(*parseCommandLine(static_cast<int>(words.size()), words.data()));
}

std::string hint(std::int32_t code, const std::vector<const char*>& words = {"http://host/"}) {
  return hintFor(Error(CFNetworkErrors(code)), options(words));
}

std::string hint(HTTPStatus status, const std::vector<const char*>& words = {"http://host/"}) {
  return hintFor(Error(HTTPResponseError::unacceptableStatus(status)), options(words));
}

TEST(HintTest, namesTheOptionThatHelps) {
  EXPECT_EQ(hint(URLErrorCode::timedOut), "--timeout SECONDS lets it take longer");
  EXPECT_EQ(hint(URLErrorCode::serverCertificateHasUnknownRoot),
            "--trust FILE trusts a certificate of your own, in DER");
  EXPECT_EQ(hint(URLErrorCode::dataLengthExceedsMaximum), "--download saves a body of any size");
  EXPECT_EQ(hint(HTTPStatus::unauthorized), "--user NAME authenticates, --bearer TOKEN by a token");
  EXPECT_EQ(hint(HTTPStatus::serviceUnavailable), "--retry interval=1,limit=3,transient tries again");
}

TEST(HintTest, asksWhatAPersonWouldLookAtFirst) {
  EXPECT_EQ(hint(URLErrorCode::cannotFindHost), "is the name of the host written as it should be?");
  EXPECT_EQ(hint(URLErrorCode::cannotConnectToHost), "does the server run, and is the port the right one?");
  EXPECT_EQ(hint(URLErrorCode::secureConnectionFailed, {"https://host/"}),
            "does the port speak TLS? If not, the URL begins with http://");
  EXPECT_EQ(hint(URLErrorCode::secureConnectionFailed), "");
}

TEST(HintTest, knowsOfTheProxy) {
  const std::vector<const char*> words = {"http://host/", "--proxy", "http://proxy:3128"};
  EXPECT_EQ(hint(URLErrorCode::cannotConnectToHost, words),
            "do the proxy and the server run, and are their ports the right ones?");
  EXPECT_EQ(hint(HTTPStatus::proxyAuthenticationRequired, words),
            "name and password stand in the URL of --proxy: http://NAME:PASSWORD@HOST:PORT");
  EXPECT_EQ(
      hint(URLErrorCode::httpBadProxyCredentials, words),
      "name and password stand in the URL of --proxy: http://NAME:PASSWORD@HOST:PORT; for one that asks for digest, "
      "there is --proxy-auth digest");
  EXPECT_EQ(hint(URLErrorCode::httpBadProxyCredentials,
                 {"http://host/", "--proxy", "http://ada:pw@proxy:3128", "--proxy-auth", "digest"}),
            "name and password stand in the URL of --proxy: http://NAME:PASSWORD@HOST:PORT");
}

TEST(HintTest, saysHowToGoOnAfterALostConnection) {
  EXPECT_EQ(hint(URLErrorCode::networkConnectionLost), "--retry interval=1,limit=3,transient tries again");
  EXPECT_EQ(hint(URLErrorCode::networkConnectionLost, {"http://host/", "--data", "once"}), "");
  EXPECT_EQ(hint(URLErrorCode::networkConnectionLost, {"http://host/", "--output", "/tmp/file", "--continue"}),
            "the same command goes on where it ended, if the server lets it");
}

TEST(HintTest, doesNotOfferWhatIsUsedAlready) {
  EXPECT_EQ(hint(URLErrorCode::notConnectedToInternet), "--wait-for-connectivity waits until there is a network");
  EXPECT_EQ(hint(URLErrorCode::notConnectedToInternet, {"http://host/", "--wait-for-connectivity"}), "");
  EXPECT_EQ(hint(HTTPStatus::badGateway, {"http://host/", "--retry", "interval=1,limit=1"}), "");
  EXPECT_EQ(hint(HTTPStatus::badGateway, {"http://host/", "--poll", "1"}), "");
}

TEST(HintTest, isSilentWhenTheErrorSaysAll) {
  EXPECT_EQ(hint(HTTPStatus::notFound), "");
  EXPECT_EQ(hint(URLErrorCode::serverCertificateUntrusted), "");  // another name, which no authority helps
  EXPECT_EQ(hint(HTTPStatus::proxyAuthenticationRequired), "");   // there is no proxy
  EXPECT_EQ(hint(URLErrorCode::cancelled), "");
  EXPECT_EQ(hintFor(Error("Some.Domain", URLErrorCode::timedOut, "some error"), options({"http://host/"})), "");
}

}  // namespace
