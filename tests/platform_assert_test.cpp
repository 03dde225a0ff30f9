// DRAVON_ASSERT: where assertions are on, a false condition aborts with its
// place and expression; where they are off, the condition is not even evaluated.
#include <gtest/gtest.h>

#include "engine/platform/assert.h"

namespace dravon {
namespace {

TEST(AssertTest, FalseConditionAbortsWithItsPlaceAndExpression) {
  if constexpr (!AssertsActive) GTEST_SKIP() << "assertions are compiled out of this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int two = 2;
  EXPECT_DEATH(DRAVON_ASSERT(two + two == 5),
               "platform_assert_test\\.cpp:[0-9]+: assertion failed: two \\+ two == 5");
  EXPECT_DEATH(DRAVON_ASSERT_MSG(two > 3, "two is small"), "assertion failed: two > 3");
  EXPECT_DEATH(DRAVON_ASSERT_MSG(two > 3, "two is small"), "two is small");
  DRAVON_ASSERT(two + two == 4);
}

TEST(AssertTest, ConditionIsEvaluatedOnceWhenOnAndNeverWhenOff) {
  int evaluations = 0;
  DRAVON_ASSERT(++evaluations == 1);
  DRAVON_ASSERT_MSG(++evaluations == 2, "counted");
  EXPECT_EQ(evaluations, AssertsActive ? 2 : 0);
}

}  // namespace
}  // namespace dravon
