#include <gtest/gtest.h>

#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Foundation/URLComponents.hpp"

namespace platform {
namespace {

std::string uriOf(std::string_view iri) {
  const auto url = URL::parse(iri);
  return url ? url->absoluteString() : URL::problem(iri);
}

/// What is said of a URL with that host, behind its text.
std::string refusalOf(const std::string& host) {
  const std::string text = "http://" + host + "/";
  EXPECT_FALSE(URL::parse(text)) << text;
  EXPECT_FALSE(URLComponents::make(text)) << text;
  const std::string start = "\"" + text + "\" is not a URL: the host \"" + host + "\" ";
  const std::string problem = URL::problem(text);
  return problem.starts_with(start) ? problem.substr(start.size()) : problem;
}

TEST(InternationalURLTest, namesTheHostAsIDNADoesAndEscapesTheRest) {
  EXPECT_EQ(uriOf("https://bücher.example/straße?größe=1#süd"),
            "https://xn--bcher-kva.example/stra%C3%9Fe?gr%C3%B6%C3%9Fe=1#s%C3%BCd");
  EXPECT_EQ(uriOf("https://jürgen:paß@例え.テスト:8080"), "https://j%C3%BCrgen:pa%C3%9F@xn--r8jz45g.xn--zckzah:8080");
  EXPECT_EQ(uriOf("https://example.com/日本%20語"), "https://example.com/%E6%97%A5%E6%9C%AC%20%E8%AA%9E");
}

TEST(InternationalURLTest, isTheURLThatItStandsFor) {
  const URL url("https://bücher.example/straße");

  EXPECT_EQ(url, URL("https://xn--bcher-kva.example/stra%C3%9Fe"));
  EXPECT_EQ(url.relativeString(), "https://xn--bcher-kva.example/stra%C3%9Fe");
  EXPECT_EQ(url.host(), "xn--bcher-kva.example");
  EXPECT_EQ(url.path(), "/straße");
  EXPECT_EQ(URL::problem("https://bücher.example/straße"), "");
}

TEST(InternationalURLTest, takesThePartsOfAnIRIApart) {
  const auto parts = URLComponents::make("https://bücher.example/straße");

  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->percentEncodedHost, "xn--bcher-kva.example");
  EXPECT_EQ(parts->percentEncodedPath, "/stra%C3%9Fe");
}

TEST(InternationalURLTest, resolvesAReference) {
  EXPECT_EQ(URL("straße", URL("https://bücher.example/a/b")).absoluteString(),
            "https://xn--bcher-kva.example/a/stra%C3%9Fe");
  EXPECT_EQ(URL("//bücher.example/x", URL("https://example.com")).absoluteString(), "https://xn--bcher-kva.example/x");
}

TEST(InternationalURLTest, mapsTheHostAsUTS46Says) {
  EXPECT_EQ(uriOf("http://BÜCHER.example/"), "http://xn--bcher-kva.example/");
  EXPECT_EQ(uriOf("http://faß.example/"), "http://xn--fa-hia.example/");  // not its transitional form, "fass"
  EXPECT_EQ(uriOf("http://bu\u0308cher.example/"), "http://xn--bcher-kva.example/");
  EXPECT_EQ(uriOf("http://ｅｘａｍｐｌｅ.com/"), "http://example.com/");
  EXPECT_EQ(uriOf("http://bücher。example/"), "http://xn--bcher-kva.example/");
  EXPECT_EQ(uriOf("http://bücher．example｡de/"), "http://xn--bcher-kva.example.de/");
  EXPECT_EQ(uriOf("http://bücher.example./"), "http://xn--bcher-kva.example./");
}

TEST(InternationalURLTest, refusesAHostThatOthersWouldReadInAnotherWay) {
  EXPECT_EQ(refusalOf("①②⑦.0.0.1"), "would be read as the address \"127.0.0.1\"");
  EXPECT_EQ(refusalOf("127。0。0。1"), "would be read as the address \"127.0.0.1\"");
  EXPECT_EQ(refusalOf("0x7f.１"), "would be read as the address \"0x7f.1\"");
  EXPECT_EQ(refusalOf("example.com／evil.example"), "would be read as \"example.com/evil.example\"");
  EXPECT_EQ(refusalOf("℀.example"), "would be read as \"a/c.example\"");
  EXPECT_EQ(refusalOf("ü_x.example"), "would be read as \"xn--_x-wka.example\"");
  EXPECT_EQ(refusalOf("b%C3%BCcher.bücher"), "is partly percent-encoded");
  EXPECT_EQ(refusalOf("bücher..example"), "has an empty label");
  EXPECT_EQ(refusalOf(".bücher.example"), "has an empty label");
}

TEST(InternationalURLTest, refusesAHostThatIsNoName) {
  EXPECT_EQ(refusalOf("☃.example"), "holds a character that no name has");
  EXPECT_EQ(refusalOf("אa.example"), "mixes directions of writing as no name does");
  EXPECT_NE(refusalOf("ü-.example"), "");
  EXPECT_NE(refusalOf("\u0308a.example"), "");
  EXPECT_NE(refusalOf("xn--zzzzzz.ü"), "");
  EXPECT_NE(refusalOf("a\u200Cb.ü"), "");
  EXPECT_EQ(refusalOf(std::string(70, 'a') + "ü.example"), "is too long");
}

TEST(InternationalURLTest, refusesWhatIsNotSeen) {
  EXPECT_EQ(URL::problem("http://exam\u00ADple.com/"),
            "\"http://exam\u00ADple.com/\" is not a URL: character U+00AD at position 11 must be percent-encoded");
  EXPECT_EQ(URL::problem("http://h/\u202Efdp.exe"),
            "\"http://h/\u202Efdp.exe\" is not a URL: character U+202E at position 9 must be percent-encoded");
  EXPECT_FALSE(URL::parse("http://h/\u200B"));
  EXPECT_FALSE(URL::parse("http://h/\uFEFF"));
  EXPECT_FALSE(URL::parse("http://h/\uFFFF"));
  EXPECT_FALSE(URL::parse("http://h/\uE000"));
  EXPECT_EQ(uriOf("http://h/?\uE000"), "http://h/?%EE%80%80");
}

TEST(InternationalURLTest, refusesWhatIsNoUTF8) {
  EXPECT_EQ(URL::problem("http://h/\xFF"), "\"http://h/\xFF\" is not a URL: the byte at position 9 is not UTF-8");
  EXPECT_FALSE(URL::parse("http://b\xC3/"));
  EXPECT_FALSE(URL::parse("http://h/\xC0\xAF"));
}

TEST(InternationalURLTest, wantsASCIIWhereThereAreNoLetters) {
  EXPECT_EQ(URL::problem("hü://x"), "\"hü://x\" is not a URL: character 'ü' at position 1 must be percent-encoded");
  EXPECT_FALSE(URL::parse("http://h:٨٠/"));
  EXPECT_FALSE(URL::parse("http://[::ü]/"));
}

TEST(AddressZoneTest, staysWithTheAddress) {
  const URL url("http://[fe80::1%25eth0]:8080/");

  EXPECT_EQ(url.host(), "fe80::1%eth0");
  EXPECT_EQ(url.port(), 8080);
  EXPECT_EQ(url.absoluteString(), "http://[fe80::1%25eth0]:8080/");
  EXPECT_EQ(URLComponents::make(url, true)->percentEncodedHost, "[fe80::1%25eth0]");
  EXPECT_EQ(URL("http://[fe80::1%25a%2Fb]/").host(), "fe80::1%a/b");
}

TEST(AddressZoneTest, isWrittenAsRFC6874Says) {
  for (const char* host : {"[fe80::1%eth0]", "[fe80::1%25]", "[fe80::1%25e th0]", "[fe80::1%25a:b]", "[fe80::1%2]",
                           "[127.0.0.1%25eth0]", "[v1.a%25eth0]", "[%25eth0]"}) {
    EXPECT_FALSE(URL::parse(std::string("http://") + host + "/")) << host;
  }
}

}  // namespace
}  // namespace platform
