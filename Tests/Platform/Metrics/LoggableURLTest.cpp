#include "Platform/Metrics/LoggableURL.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(LoggableURLTest, hasNeitherUserNorPasswordNorFragment) {
  EXPECT_EQ(loggableURL("http://ada:secret@host:80/a?b=c#d"), URL("http://host:80/a?b=c"));
  EXPECT_EQ(loggableURL("https://ada@[::1]/"), URL("https://[::1]/"));
  EXPECT_EQ(loggableURL("http://a%40b:p%40q@host"), URL("http://host"));
}

TEST(LoggableURLTest, keepsWhatOnlyLooksLikeAUser) {
  EXPECT_EQ(loggableURL("http://host/@ada?to=bob@host"), URL("http://host/@ada?to=bob@host"));
  EXPECT_EQ(loggableURL("http://host?to=bob@host"), URL("http://host?to=bob@host"));
  EXPECT_EQ(loggableURL("mailto:ada@host#x"), URL("mailto:ada@host"));
}

TEST(LoggableURLTest, isTheSameWhereNothingIsToBeHidden) {
  EXPECT_EQ(loggableURL("http://host/a?b=c"), URL("http://host/a?b=c"));
}

TEST(LoggableURLTest, isInvalidWhereNothingIsLeft) { EXPECT_EQ(loggableURL("#x"), URL("about:invalid")); }

}  // namespace
}  // namespace platform
