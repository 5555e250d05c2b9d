#include "Platform/Foundation/URL.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using platform::URL;

struct Resolution {
  const char* reference;
  const char* expected;
};

void PrintTo(const Resolution& resolution, std::ostream* stream) { *stream << '"' << resolution.reference << '"'; }

class URLResolutionTest : public testing::TestWithParam<Resolution> {};

TEST_P(URLResolutionTest, resolvesTheExamplesOfTheStandard) {
  const URL base("http://a/b/c/d;p?q");

  const URL url(GetParam().reference, base);

  EXPECT_EQ(url.absoluteString(), GetParam().expected);
  EXPECT_EQ(url.relativeString(), GetParam().reference);
}

// RFC 3986, 5.4.1
INSTANTIATE_TEST_SUITE_P(
    NormalExamples, URLResolutionTest,
    testing::Values(Resolution{"g:h", "g:h"}, Resolution{"g", "http://a/b/c/g"}, Resolution{"./g", "http://a/b/c/g"},
                    Resolution{"g/", "http://a/b/c/g/"}, Resolution{"/g", "http://a/g"}, Resolution{"//g", "http://g"},
                    Resolution{"?y", "http://a/b/c/d;p?y"}, Resolution{"g?y", "http://a/b/c/g?y"},
                    Resolution{"#s", "http://a/b/c/d;p?q#s"}, Resolution{"g#s", "http://a/b/c/g#s"},
                    Resolution{"g?y#s", "http://a/b/c/g?y#s"}, Resolution{";x", "http://a/b/c/;x"},
                    Resolution{"g;x", "http://a/b/c/g;x"}, Resolution{"g;x?y#s", "http://a/b/c/g;x?y#s"},
                    Resolution{".", "http://a/b/c/"}, Resolution{"./", "http://a/b/c/"},
                    Resolution{"..", "http://a/b/"}, Resolution{"../", "http://a/b/"},
                    Resolution{"../g", "http://a/b/g"}, Resolution{"../..", "http://a/"},
                    Resolution{"../../", "http://a/"}, Resolution{"../../g", "http://a/g"}));

// RFC 3986, 5.4.2, read strictly
INSTANTIATE_TEST_SUITE_P(
    AbnormalExamples, URLResolutionTest,
    testing::Values(Resolution{"../../../g", "http://a/g"}, Resolution{"../../../../g", "http://a/g"},
                    Resolution{"/./g", "http://a/g"}, Resolution{"/../g", "http://a/g"},
                    Resolution{"g.", "http://a/b/c/g."}, Resolution{".g", "http://a/b/c/.g"},
                    Resolution{"g..", "http://a/b/c/g.."}, Resolution{"..g", "http://a/b/c/..g"},
                    Resolution{"./../g", "http://a/b/g"}, Resolution{"./g/.", "http://a/b/c/g/"},
                    Resolution{"g/./h", "http://a/b/c/g/h"}, Resolution{"g/../h", "http://a/b/c/h"},
                    Resolution{"g;x=1/./y", "http://a/b/c/g;x=1/y"}, Resolution{"g;x=1/../y", "http://a/b/c/y"},
                    Resolution{"g?y/./x", "http://a/b/c/g?y/./x"}, Resolution{"g?y/../x", "http://a/b/c/g?y/../x"},
                    Resolution{"g#s/./x", "http://a/b/c/g#s/./x"}, Resolution{"g#s/../x", "http://a/b/c/g#s/../x"},
                    Resolution{"http:g", "http:g"}));

TEST(URLResolutionTest, putsTheReferenceUnderTheRootOfABaseWithoutPath) {
  EXPECT_EQ(URL("x", URL("http://h")).absoluteString(), "http://h/x");
  EXPECT_EQ(URL("?a=1", URL("http://h")).absoluteString(), "http://h?a=1");
}

TEST(URLResolutionTest, resolvesAgainstABaseThatIsRelativeItself) {
  EXPECT_EQ(URL("x", URL("/")).absoluteString(), "/x");
  EXPECT_EQ(URL("../x", URL("a/b")).absoluteString(), "x");
  EXPECT_EQ(URL("y", URL("x", URL("http://h/a/"))).absoluteString(), "http://h/a/y");
}

TEST(URLResolutionTest, keepsAResultFromBeingReadAsSomethingElse) {
  EXPECT_EQ(URL("..//b", URL("s:/a/c")).absoluteString(), "s:/.//b");
  EXPECT_EQ(URL("./a:b", URL("x")).absoluteString(), "./a:b");
}

TEST(URLResolutionTest, collapsesRunsOfParentSegments) {
  const URL base("http://h/a/b/c/d/e");

  EXPECT_EQ(URL("../../../x/../../y", base).absoluteString(), "http://h/y");
  EXPECT_EQ(URL("/a//../b", base).absoluteString(), "http://h/a/b");
  EXPECT_EQ(URL("/a/b/..", base).absoluteString(), "http://h/a/");
}

TEST(URLResolutionTest, takesTheAuthorityOfTheBaseAsItIsWritten) {
  const URL base("https://user:pa%20ss@Host:8443/a");

  EXPECT_EQ(URL("b", base).absoluteString(), "https://user:pa%20ss@Host:8443/b");
}

}  // namespace
