#include "Platform/Foundation/URL.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <unordered_set>

#include "Platform/Foundation/Error.hpp"

namespace {

using platform::Error;
using platform::URL;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Optional;

TEST(URLTest, showsNoPasswordOfWhatItRefuses) {
  EXPECT_EQ(URL::problem("http://ada:s3 cret@a/"),
            "\"http://***@a/\" is not a URL: character ' ' at position 13 must be percent-encoded");
  EXPECT_EQ(URL::problem("http://a/b c@d"),
            "\"http://a/b c@d\" is not a URL: character ' ' at position 10 must be percent-encoded");
}

TEST(URLTest, tellsEveryComponentOfAFullURL) {
  const URL url("https://us%65r:p%40ss@api.example.com:8443/a%20b/c?q=%41&r#fr%41g");

  EXPECT_THAT(url.scheme(), Optional(std::string("https")));
  EXPECT_THAT(url.user(), Optional(std::string("user")));
  EXPECT_THAT(url.password(), Optional(std::string("p@ss")));
  EXPECT_THAT(url.host(), Optional(std::string("api.example.com")));
  EXPECT_THAT(url.port(), Optional(8443));
  EXPECT_EQ(url.path(), "/a b/c");
  EXPECT_EQ(url.percentEncodedPath(), "/a%20b/c");
  EXPECT_THAT(url.query(), Optional(std::string("q=%41&r")));
  EXPECT_THAT(url.fragment(), Optional(std::string("frAg")));
}

TEST(URLTest, hasNoComponentThatTheTextDoesNotHave) {
  const URL url("/");

  EXPECT_EQ(url.absoluteString(), "/");
  EXPECT_EQ(url.path(), "/");
  EXPECT_FALSE(url.scheme() || url.user() || url.password() || url.host() || url.port() || url.query() ||
               url.fragment() || url.baseURL());
}

TEST(URLTest, tellsPresentButEmptyComponentsFromAbsentOnes) {
  const URL url("http://@h:/?#");

  EXPECT_THAT(url.user(), Optional(std::string()));
  EXPECT_EQ(url.password(), std::nullopt);
  EXPECT_EQ(url.port(), std::nullopt);
  EXPECT_THAT(url.query(), Optional(std::string()));
  EXPECT_THAT(url.fragment(), Optional(std::string()));
  EXPECT_EQ(URL("file:///tmp").host(), std::nullopt);
}

TEST(URLTest, takesTheBracketsOffAnIPv6Address) {
  EXPECT_THAT(URL("http://[2001:db8::1]:8080/").host(), Optional(std::string("2001:db8::1")));
  EXPECT_THAT(URL("http://[::ffff:192.0.2.1]/").host(), Optional(std::string("::ffff:192.0.2.1")));
  EXPECT_THAT(URL("http://[v7.a:b]/").host(), Optional(std::string("v7.a:b")));
}

TEST(URLTest, doesNotEndAHostAfterFourNumbers) {
  EXPECT_THAT(URL("http://1.2.3.4.example.com/x").host(), Optional(std::string("1.2.3.4.example.com")));
  EXPECT_THAT(URL("http://1.2.3.4:80/x").host(), Optional(std::string("1.2.3.4")));
}

TEST(URLTest, readsReferencesOfEveryKind) {
  for (const char* text :
       {"/", "//h", "//h/p", "a", "a/b:c", "./a:b", "?q", "#f", "mailto:a@b.example", "urn:a:b", "x:", "http://h?q",
        "http://h#f", "a;b=c", "http://h/a?b?c/d#e?f/g", "file:///a/b", "h2+a-b.c:d"}) {
    const auto url = URL::parse(text);

    ASSERT_TRUE(url) << URL::problem(text);
    EXPECT_EQ(url->absoluteString(), text);
    EXPECT_EQ(URL::problem(text), "");
  }
}

struct Refusal {
  std::string text;
  std::string reason;
};

TEST(URLTest, namesThePlaceAndTheReasonOfWhatItRefuses) {
  const std::vector<Refusal> refusals = {
      {"", "it is empty"},
      {"ht tp://x", "character ' ' at position 2 must be percent-encoded"},
      {"http://x/a b", "character ' ' at position 10 must be percent-encoded"},
      {"http://x/\t", "byte 0x09 at position 9 must be percent-encoded"},
      {std::string("http://x/\0y", 11), "byte 0x00 at position 9 must be percent-encoded"},
      {"http://x/\r\nHost: y", "byte 0x0D at position 9 must be percent-encoded"},
      {"http://x/%", "'%' at position 9 is not followed by two hexadecimal digits"},
      {"http://x/%4", "'%' at position 9 is not followed by two hexadecimal digits"},
      {"http://x/%zz", "'%' at position 9 is not followed by two hexadecimal digits"},
      {"http://x/?a=%4g", "'%' at position 12 is not followed by two hexadecimal digits"},
      {"http://%4/", "'%' at position 7 is not followed by two hexadecimal digits"},
      {"1a:b", "character '1' at position 0 may not stand in the first place of a scheme"},
      {":b", "character ':' at position 0 may not stand in the first place of a scheme"},
      {"a@b:c", "character '@' at position 1 may not stand in the scheme"},
      {"a%20b:c", "character '%' at position 1 may not stand in the scheme"},
      {"http://u@v@h/", "character '@' at position 10 may not stand in the host"},
      {"http://h[/", "character '[' at position 8 may not stand in the host"},
      {"http://[::1]x/", "character 'x' at position 12 may not stand in the host"},
      {"http://h:8a/", "character 'a' at position 10 may not stand in the port"},
      {"http://h:80:80/", "character ':' at position 11 may not stand in the port"},
      {"http://u[:p@h/", "character '[' at position 8 may not stand in the user name"},
      {"http://h/[", "character '[' at position 9 may not stand in the path"},
      {"http://h/?[", "character '[' at position 10 may not stand in the query"},
      {"http://h/#a#b", "character '#' at position 11 may not stand in the fragment"},
      {"http://[::1/", "the bracket at position 7 does not start an IPv6 address in brackets"},
      {"http://[::g]/", "the bracket at position 7 does not start an IPv6 address in brackets"},
      {"http://[]/", "the bracket at position 7 does not start an IPv6 address in brackets"},
      {"http://[v.a]/", "the bracket at position 7 does not start an IPv6 address in brackets"},
      {"http://[v1.]/", "the bracket at position 7 does not start an IPv6 address in brackets"},
      {"http://[1.2.3.4]/", "the bracket at position 7 does not start an IPv6 address in brackets"},
      {"http://[fe80::1%eth0]/", "the bracket at position 7 does not start an IPv6 address in brackets"},
      {"http://h:65536/", "the port at position 9 exceeds 65535"},
      {"http://h:99999999999999999999/", "the port at position 9 exceeds 65535"},
  };

  for (const auto& [text, reason] : refusals) {
    EXPECT_EQ(URL::parse(text), std::nullopt) << text;
    const std::string problem = URL::problem(text);
    EXPECT_TRUE(problem.ends_with("\" is not a URL: " + reason)) << problem;
    if (text.find('@') == std::string::npos) {
      EXPECT_TRUE(problem.starts_with('"' + text + '"')) << problem;
    }
  }
}

TEST(URLTest, acceptsThePortsThatExist) {
  EXPECT_THAT(URL("http://h:0/").port(), Optional(0));
  EXPECT_THAT(URL("http://h:65535/").port(), Optional(65535));
  EXPECT_THAT(URL("http://h:00080/").port(), Optional(80));
}

TEST(URLTest, refusesEveryCharacterThatAPathMayNotHold) {
  const std::string pathCharacters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/?#";
  for (int byte = 0; byte < 256; ++byte) {
    const char character = static_cast<char>(byte);
    const bool isAllowed = pathCharacters.find(character) != std::string::npos;

    const auto url = URL::parse(std::string("http://h/a") + character + "b");

    EXPECT_EQ(url.has_value(), isAllowed) << "byte " << byte;
  }
}

TEST(URLTest, throwsAnErrorThatNamesTheTextWhenItMustBeValid) {
  try {
    const URL url("http://x/a b");
    FAIL() << "no error for " << url;
  } catch (const Error& error) {
    EXPECT_EQ(error.domain(), "NSURLErrorDomain");
    EXPECT_EQ(error.code(), -1000);
    EXPECT_EQ(error.message(), "\"http://x/a b\" is not a URL: character ' ' at position 10 must be percent-encoded");
  }
}

TEST(URLTest, givesThePathComponentsWithoutEmptyOnes) {
  EXPECT_THAT(URL("https://h/a/b/").pathComponents(), ElementsAre("/", "a", "b"));
  EXPECT_THAT(URL("https://h//a///b").pathComponents(), ElementsAre("/", "a", "b"));
  EXPECT_THAT(URL("https://h/").pathComponents(), ElementsAre("/"));
  EXPECT_THAT(URL("https://h").pathComponents(), IsEmpty());
  EXPECT_THAT(URL("a/b").pathComponents(), ElementsAre("a", "b"));
  EXPECT_THAT(URL("https://h/a%2Fb/c%20d").pathComponents(), ElementsAre("/", "a/b", "c d"));
  EXPECT_THAT(URL("c", URL("https://h/a/b")).pathComponents(), ElementsAre("/", "a", "c"));
}

TEST(URLTest, givesTheLastPathComponentAndItsExtension) {
  EXPECT_EQ(URL("https://h/a/photo.tar.gz?x=.y").lastPathComponent(), "photo.tar.gz");
  EXPECT_EQ(URL("https://h/a/photo.tar.gz?x=.y").pathExtension(), "gz");
  EXPECT_EQ(URL("https://h/a/b//").lastPathComponent(), "b");
  EXPECT_EQ(URL("https://h/").lastPathComponent(), "/");
  EXPECT_EQ(URL("https://h").lastPathComponent(), "");
  EXPECT_EQ(URL("a%20b").lastPathComponent(), "a b");
  EXPECT_EQ(URL("https://h/.profile").pathExtension(), "");
  EXPECT_EQ(URL("https://h/a.b/c").pathExtension(), "");
  EXPECT_EQ(URL("https://h/a.").pathExtension(), "");
}

TEST(URLTest, makesAFileURLOfAnyPath) {
  EXPECT_EQ(URL::file(std::filesystem::path("/tmp/a b")), URL("file:///tmp/a%20b"));
  const URL url = URL::file("/tmp/a b%20#?\xC3\xA4");

  EXPECT_EQ(url.absoluteString(), "file:///tmp/a%20b%2520%23%3F%C3%A4");
  EXPECT_TRUE(url.isFileURL());
  EXPECT_EQ(url.fileSystemPath(), "/tmp/a b%20#?\xC3\xA4");
}

TEST(URLTest, takesARelativeFilePathFromTheCurrentDirectory) {
  char buffer[4096];
  ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);

  EXPECT_EQ(URL::file("a/b").fileSystemPath(), std::string(buffer) + "/a/b");
}

TEST(URLTest, knowsAFileURLWithoutRegardToCase) {
  EXPECT_TRUE(URL("FILE:///a").isFileURL());
  EXPECT_FALSE(URL("files:///a").isFileURL());
  EXPECT_FALSE(URL("/a").isFileURL());
}

TEST(URLTest, appendsAPathComponentAfterExactlyOneSlash) {
  EXPECT_EQ(URL("http://h/a").appendingPathComponent("b").absoluteString(), "http://h/a/b");
  EXPECT_EQ(URL("http://h/a/").appendingPathComponent("/b").absoluteString(), "http://h/a/b");
  EXPECT_EQ(URL("http://h").appendingPathComponent("b").absoluteString(), "http://h/b");
  EXPECT_EQ(URL("http://h/a?q#f").appendingPathComponent("b c/d").absoluteString(), "http://h/a/b%20c/d?q#f");
  EXPECT_EQ(URL("?q").appendingPathComponent("a:b").absoluteString(), "./a:b?q");
  EXPECT_EQ(URL("http://h/a").appendingPathComponent("").absoluteString(), "http://h/a/");
}

TEST(URLTest, keepsTheBaseWhenAPathComponentIsAppended) {
  const URL base("http://h/x/");

  const URL url = URL("a", base).appendingPathComponent("b");

  EXPECT_EQ(url.relativeString(), "a/b");
  EXPECT_EQ(url.baseURL(), base);
  EXPECT_EQ(url.absoluteString(), "http://h/x/a/b");
}

TEST(URLTest, isEqualByTextAndBase) {
  const URL base("http://h/");

  EXPECT_EQ(URL("a", base), URL("a", URL("http://h/")));
  EXPECT_NE(URL("a", base), URL("a", URL("http://i/")));
  EXPECT_NE(URL("a", base), URL("http://h/a"));
  EXPECT_EQ(URL("a", base).absoluteURL(), URL("http://h/a"));
  EXPECT_NE(URL("http://H/"), URL("http://h/"));
}

TEST(URLTest, isFoundInAHashedSet) {
  const std::unordered_set<URL> urls = {URL("http://h/a"), URL("http://h/b")};

  EXPECT_EQ(urls.count("http://h/a"), 1U);
  EXPECT_EQ(urls.count("http://h/c"), 0U);
}

TEST(URLTest, staysUsableAfterBeingMovedFrom) {
  URL url("http://h/a");
  const URL taken = std::move(url);

  EXPECT_EQ(taken.absoluteString(), "http://h/a");
  EXPECT_EQ(url.absoluteString(), "http://h/a");  // NOLINT(bugprone-use-after-move): that is the promise
}

TEST(URLTest, printsItsAbsoluteText) {
  std::ostringstream stream;
  stream << URL("b", URL("http://h/a"));

  EXPECT_EQ(stream.str(), "http://h/b");
}

}  // namespace
