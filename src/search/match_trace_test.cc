// Where the match test's trace line goes: to the stream that the search
// record names, and nowhere for a record that names none.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "records/kinds.h"
#include "search/matching.h"
#include "search/search_records.h"
#include "support/test_support.h"
#include "util/ptr.h"

namespace {

// A search record of `kind` whose rating condition is "PG", tracing to `trace`.
Ptr<Medium> rating_search(const Kind& kind, std::ostream* trace) {
  Ptr<Medium> search(new_search_record(kind, trace));
  std::istringstream in("PG\n");
  CoutCapture questions;
  kind.attribute(3)->read_condition(*search, in);
  return search;
}

TEST(MatchTraceTest, TheLineGoesToTheSearchRecordsStreamOnly) {
  const Library_item stored[] = {book("t", "A", "GENERAL"), painting("t", "A", "GENERAL"),
                                 video("t", "A", "GENERAL")};
  for (const Library_item& item : stored) {
    const Kind& kind = *item.record()->kind_table();
    SCOPED_TRACE(kind.name);
    std::ostringstream trace;
    const Ptr<Medium> traced = rating_search(kind, &trace);
    const Ptr<Medium> silent = rating_search(kind, nullptr);
    EXPECT_EQ(traced->trace(), &trace);
    EXPECT_EQ(silent->trace(), nullptr);

    CoutCapture out;
    CerrCapture err;
    EXPECT_FALSE(meets_conditions(*item.record(), *traced));
    EXPECT_EQ(trace.str(), "this：GENERAL rhv：PG\n");
    EXPECT_FALSE(meets_conditions(*item.record(), *silent));
    EXPECT_EQ(trace.str(), "this：GENERAL rhv：PG\n");
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.text(), "");
  }
  // A stored record on the right traces nothing either.
  CoutCapture out;
  EXPECT_FALSE(meets_conditions(*stored[0].record(), *book("t", "A", "PG").record()));
  EXPECT_EQ(out.text(), "");
}

}  // namespace
