#include "CorvaneTesting/Internal/URLPattern.hpp"

#include <gtest/gtest.h>

namespace corvane::testkit::detail {
namespace {

bool matches(std::string_view pattern, const char* url, const char* method = "GET") {
  return URLPattern(pattern).matches({.method = method, .url = platform::URL(url)});
}

TEST(URLPatternTest, isTheWholeURL) {
  EXPECT_TRUE(matches("https://a.example/users/7", "https://a.example/users/7"));
  EXPECT_FALSE(matches("https://a.example/users/7", "https://a.example/users/78"));
  EXPECT_FALSE(matches("https://a.example/users/7", "http://a.example/users/7"));
  EXPECT_FALSE(matches("https://a.example/users/7", "https://a.example:8443/users/7"));
}

TEST(URLPatternTest, takesAnyCharactersForAStar) {
  EXPECT_TRUE(matches("*", "https://a.example/users/7?x=1"));
  EXPECT_TRUE(matches("https://a.example/*", "https://a.example/"));
  EXPECT_TRUE(matches("https://*.example/users/*/friends", "https://a.b.example/users/7/8/friends"));
  EXPECT_FALSE(matches("https://*.example/users/*/friends", "https://a.example/users/7/friends/8"));
}

TEST(URLPatternTest, namesAMethodInFrontOfTheURL) {
  EXPECT_TRUE(matches("POST https://a.example/users", "https://a.example/users", "POST"));
  EXPECT_FALSE(matches("POST https://a.example/users", "https://a.example/users", "GET"));
  EXPECT_TRUE(matches("DELETE *", "https://a.example/users/7", "DELETE"));
  EXPECT_TRUE(matches("DELETE ", "https://a.example/users/7", "DELETE"));
  EXPECT_FALSE(matches("DELETE ", "https://a.example/users/7", "GET"));
}

TEST(URLPatternTest, isForEveryServerWithoutOne) {
  EXPECT_TRUE(matches("/users/*", "https://a.example/users/7"));
  EXPECT_TRUE(matches("GET /users/*", "http://127.0.0.1:8080/users/7?x=1"));
  EXPECT_FALSE(matches("/users/*", "https://a.example/v1/users/7"));
}

TEST(URLPatternTest, comparesTheQueryOnlyWhereItHasOne) {
  EXPECT_TRUE(matches("https://a.example/users", "https://a.example/users?page=2"));
  EXPECT_TRUE(matches("https://a.example/users?page=*", "https://a.example/users?page=2"));
  EXPECT_FALSE(matches("https://a.example/users?page=1", "https://a.example/users?page=2"));
  EXPECT_FALSE(matches("https://a.example/users?page=*", "https://a.example/users"));
}

TEST(URLPatternTest, leavesOutCredentialsFragmentAndAnEmptyPath) {
  EXPECT_TRUE(matches("https://a.example/x", "https://ada:secret@a.example/x#part"));
  EXPECT_TRUE(matches("https://a.example", "https://a.example/"));
  EXPECT_TRUE(matches("https://a.example/", "https://a.example"));
  EXPECT_TRUE(matches("https://a.example?x=1", "https://a.example/?x=1"));
}

TEST(URLPatternTest, takesAStarInTheHostForNoPath) {
  EXPECT_TRUE(matches("https://*.a.example", "https://b.a.example/"));
  EXPECT_TRUE(matches("https://*.a.example", "https://b.a.example"));
  EXPECT_TRUE(matches("https://*.a.example?x=1", "https://b.a.example?x=1"));
  EXPECT_FALSE(matches("https://*.a.example", "https://b.a.example/users"));
  EXPECT_TRUE(matches("https://b.a.example*", "https://b.a.example/users"));
  EXPECT_TRUE(matches("https://*", "https://b.a.example/users"));
}

TEST(URLPatternTest, triesEveryPlaceForWhatFollowsAStar) {
  EXPECT_TRUE(fitsPattern("a*ab", "aaaab"));
  EXPECT_TRUE(fitsPattern("*a*b*", "xaxbx"));
  EXPECT_FALSE(fitsPattern("*a*b", "xbxa"));
  EXPECT_TRUE(fitsPattern("", ""));
  EXPECT_FALSE(fitsPattern("", "a"));
  EXPECT_TRUE(fitsPattern("**", ""));
}

}  // namespace
}  // namespace corvane::testkit::detail
