// Identifier lists of the report requests: split at commas, enclosing single quotes and
// blanks removed, anything else kept as it stands (it is bound as a value).
#include "queue/queue_report.hpp"

#include <gtest/gtest.h>

namespace spa::queue {
namespace queue_report_test {

// Runs two readers of request text over tables of cases, without a database. SplitIdList returns a
// plain list and has no way to report an error, whereas ReadSearchClockDetail parses a JSON body
// and returns either a value or an error with a kind.
TEST(QueueReport, SplitIdList) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    const char* text;
    V ids;
  };
  const std::vector<Case> cases = {
      {"empty text", "", V{}},
      {"bare ids", "1001,1002", V{"1001", "1002"}},
      {"quoted ids with blanks", " '1001' , '1002'", V{"1001", "1002"}},
      {"empty pieces dropped", "1001,,'',1002,", V{"1001", "1002"}},
      {"a lone quote stays", "'", V{"'"}},
      {"quotes inside stay", "W1') OR ('1'='1", V{"W1') OR ('1'='1"}},
      {"only one pair of quotes goes", "''x''", V{"'x'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitIdList(c.text), c.ids);
  }
}

TEST(QueueReport, ReadSearchClockDetail) {
  struct Case {
    const char* name;
    const char* body;
    bool ok;
    // Compared only when reading fails, so the kInternal of the two succeeding cases is a filler.
    // A malformed body or a wrong JSON type gives kInternal; a missing shop or an unreadable time
    // in well-formed JSON gives kValidation.
    ErrorKind kind;
  };
  const std::vector<Case> cases = {
      {"shop and window", R"({"shopId":"0101","startTime":"2024-05-01 00:00:00","endTime":"2024-05-01 23:59:59"})",
       true, ErrorKind::kInternal},
      {"shop only", R"({"shopId":"0101"})", true, ErrorKind::kInternal},
      {"not JSON", "{", false, ErrorKind::kInternal},
      {"not an object", "[]", false, ErrorKind::kInternal},
      {"number for a text", R"({"shopId":"0101","workerID":12})", false, ErrorKind::kInternal},
      {"no shop", R"({"workerID":"W1"})", false, ErrorKind::kValidation},
      {"unreadable end", R"({"shopId":"0101","endTime":"tomorrow"})", false, ErrorKind::kValidation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ReadSearchClockDetail(c.body);
    EXPECT_EQ(r.has_value(), c.ok);
    // There is an error to look at only when r holds no value.
    if (!r) {
      EXPECT_EQ(r.error().kind, c.kind);
    }
  }
}

}  // namespace queue_report_test
}  // namespace spa::queue
