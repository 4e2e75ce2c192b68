/*
 * Checks the handle's counting with objects that record their own destruction, so that share
 * counts can be compared with the deletions seen so far.
 */
#include "util/ptr.h"

#include <gtest/gtest.h>

namespace {

// The tally lives outside the object, to be readable after deletion, and must outlive the last
// handle.
struct Counted {
  explicit Counted(int* deaths) : deaths(deaths) {}
  ~Counted() { ++*deaths; }
  int* deaths;
};

TEST(PtrTest, CopiesShareOneObjectDeletedOnceWithTheLastHandle) {
  int deaths = 0;
  {
    Ptr<Counted> a(new Counted(&deaths));
    EXPECT_EQ(a.TEST_count(), 1u);
    {
      Ptr<Counted> b(a);
      Ptr<Counted> c = b;
      EXPECT_EQ(a.TEST_count(), 3u);
      EXPECT_TRUE(c.same_object(a));
    }
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(a.TEST_count(), 1u);
  }
  EXPECT_EQ(deaths, 1);
}

TEST(PtrTest, AssignmentReleasesTheOldObjectAndSharesTheNew) {
  int first = 0, second = 0;
  Ptr<Counted> a(new Counted(&first));
  Ptr<Counted> b(new Counted(&second));
  Ptr<Counted> keep(b);
  a = b;
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(b.TEST_count(), 3u);
  // Moving a off the shared object takes its count from 3 to 2, leaving b and keep.
  a = Ptr<Counted>(new Counted(&first));
  EXPECT_EQ(b.TEST_count(), 2u);
}

TEST(PtrTest, SelfAssignmentDeletesNothing) {
  int deaths = 0;
  Ptr<Counted> a(new Counted(&deaths));
  Ptr<Counted>& alias = a;
  a = alias;
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(a.TEST_count(), 1u);
  Ptr<Counted> b(a);
  b = a;
  EXPECT_EQ(a.TEST_count(), 2u);
  EXPECT_EQ(deaths, 0);
}

TEST(PtrTest, UnboundHandleThrowsOnUse) {
  Ptr<Counted> empty;
  try {
    empty.operator->();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "unbound Ptr");
  }
  // An empty handle has a count too, which the copy raises from 1 to 2.
  Ptr<Counted> copy(empty);
  EXPECT_EQ(copy.TEST_count(), 2u);
}

}  // namespace
