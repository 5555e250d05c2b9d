#include "Corvane/DebugOutput/HTTPRedaction.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

class HTTPRedactionTest : public ::testing::Test {
 protected:
  const HTTPRedaction redaction{
      .headerFields = {"Authorization", "X-Session"}, .queryItems = {"token", "a b"}, .hidesURLCredentials = true};
};

TEST_F(HTTPRedactionTest, hidesFieldsInAnyCase) {
  const platform::HTTPHeaderFields fields{{"authorization", "Bearer x"}, {"Accept", "*/*"}, {"X-SESSION", "1"}};

  EXPECT_EQ(redaction.redacted(fields),
            (platform::HTTPHeaderFields{{"authorization", "REDACTED"}, {"Accept", "*/*"}, {"X-SESSION", "REDACTED"}}));
}

TEST_F(HTTPRedactionTest, hidesQueryItemsAndLeavesTheRestAsItIs) {
  EXPECT_EQ(redaction.redactedURL("https://a.example/x?a=1&token=secret&%74oken=2;TOKEN=3&b"),
            "https://a.example/x?a=1&token=REDACTED&%74oken=REDACTED;TOKEN=REDACTED&b");
  EXPECT_EQ(redaction.redactedURL("/x?a%20b=1&token"), "/x?a%20b=REDACTED&token");
  EXPECT_EQ(redaction.redactedURL("https://a.example/x?q=%zz&%"), "https://a.example/x?q=%zz&%");
  EXPECT_EQ(redaction.redactedURL("https://a.example/token=1"), "https://a.example/token=1");
}

TEST_F(HTTPRedactionTest, hidesItemsOfTheFragment) {
  EXPECT_EQ(redaction.redactedURL("https://a.example/#state=1&token=secret"),
            "https://a.example/#state=1&token=REDACTED");
  EXPECT_EQ(redaction.redactedURL("https://a.example/#/cb?token=secret&state=1"),
            "https://a.example/#/cb?token=REDACTED&state=1");
  EXPECT_EQ(redaction.redactedURL("https://a.example/?x=1#token=a?token=b"), "https://a.example/?x=1#token=REDACTED");
}

TEST_F(HTTPRedactionTest, hidesUserAndPassword) {
  EXPECT_EQ(redaction.redactedURL("https://ada:secret@a.example/x"), "https://REDACTED@a.example/x");
  EXPECT_EQ(redaction.redactedURL("https://ada:a@b@a.example"), "https://REDACTED@a.example");
  EXPECT_EQ(redaction.redactedURL("https://a.example/x@y"), "https://a.example/x@y");
  EXPECT_EQ(redaction.redactedURL("https://a.example?mail=x@y"), "https://a.example?mail=x@y");
}

TEST_F(HTTPRedactionTest, hidesItemsOfURLsInFields) {
  EXPECT_EQ(redaction.redactedValue("Location", "/login?token=secret"), "/login?token=REDACTED");
  EXPECT_EQ(redaction.redactedValue("X-Other", "/login?token=secret"), "/login?token=secret");
}

TEST_F(HTTPRedactionTest, findsURLsInText) {
  EXPECT_EQ(
      redaction.redactedText(
          R"(Is it so? The redirect to "https://ada:pw@a.example/?token=1" and http://b/?token=2 failed)"),
      R"(Is it so? The redirect to "https://REDACTED@a.example/?token=REDACTED" and http://b/?token=REDACTED failed)");
  EXPECT_EQ(redaction.redactedText("token=1 is no URL"), "token=REDACTED is no URL");
  EXPECT_EQ(redaction.redactedText("the redirect to \"a.example.app:/cb?token=1\" leaves http"),
            "the redirect to \"a.example.app:/cb?token=REDACTED\" leaves http");
  EXPECT_EQ(redaction.redactedText("GET https://a.example/?q=o'hara&token=1 failed"),
            "GET https://a.example/?q=o'hara&token=REDACTED failed");
  EXPECT_EQ(redaction.redactedText("GET https://o'x:secret@a.example/ failed"),
            "GET https://REDACTED@a.example/ failed");
}

TEST(EmptyHTTPRedactionTest, leavesEverything) {
  const HTTPRedaction none;

  EXPECT_TRUE(none.isEmpty());
  EXPECT_EQ(none.redactedURL("https://ada:secret@a.example/?token=1"), "https://ada:secret@a.example/?token=1");
  EXPECT_EQ(none.redactedValue("Authorization", "x"), "x");
  EXPECT_FALSE(HTTPRedaction::secrets().isEmpty());
}

}  // namespace
}  // namespace corvane
