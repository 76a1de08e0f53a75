// Rows as the page receives them: sql:select through the dispatcher, whose
// reply carries the rows as JSON text written straight from SQLite.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "sql/bridge.h"
#include "test_support.h"

namespace scrivane::sql {
namespace {

// Blocks until the reply arrives, which keeps the local promise alive for the callback that refers
// to it.
Json dispatch(const ipc::Dispatcher& dispatcher, const Json& request) {
  std::promise<std::string> reply;
  auto answered = reply.get_future();
  dispatcher.dispatch(request.dump(), [&reply](std::string text) { reply.set_value(std::move(text)); });
  return Json::parse(answered.get());  // throws if the reply is not valid JSON
}

TEST(SqlRowsText, ValuesSurviveTheTripAsValidJsonInColumnOrder) {
  testing::TempDir temp;
  // No migrations are needed, since the queries below select literals and read no table.
  Bridge bridge(temp.path(), {});
  ASSERT_TRUE(bridge.preload("sqlite:rows.db").ok());
  ipc::Dispatcher dispatcher;
  bridge.register_ops(dispatcher);

  struct Case {
    const char* expression;  // a SQL literal
    Json expected;
  };
  // The two 64-bit extremes would not both survive a detour through double: 9223372036854775807
  // would round up by one. Each byte that cannot belong to valid UTF-8 becomes its own U+FFFD, so
  // c0 af gives two and ed a0 80 gives three. The blob 00 ff 10 splits into the 6-bit groups 0,
  // 15, 60 and 16, which base64 writes as AP8Q.
  const std::vector<Case> cases = {
      {"NULL", nullptr},
      {"0", 0},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775807", INT64_MAX},
      {"1.5", 1.5},
      {"0.1", 0.1},
      {"-2.5e-300", -2.5e-300},
      {"'plain'", "plain"},
      {"''", ""},
      {"'O''Brien & \"Sons\" <esq>'", "O'Brien & \"Sons\" <esq>"},
      {"'back\\slash'", "back\\slash"},
      {"char(10, 13, 9, 8, 12, 1, 31)", "\n\r\t\b\f\x01\x1f"},
      {"'Muñoz § 25-312 — ✓ 𝄞'", "Muñoz § 25-312 — ✓ 𝄞"},
      {"CAST(x'ff41' AS TEXT)",
       "\xEF\xBF\xBD"
       "A"},                                                                // stray byte
      {"CAST(x'c0af' AS TEXT)", "\xEF\xBF\xBD\xEF\xBF\xBD"},                // overlong '/'
      {"CAST(x'eda080' AS TEXT)", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"x'00ff10'", "AP8Q"},                                                // blobs come back as base64
  };
  for (const Case& c : cases) {
    const Json reply = dispatch(
        dispatcher, {{"id", 1},
                     {"op", "sql:select"},
                     {"args", {{"db", "sqlite:rows.db"}, {"query", std::string("SELECT ") + c.expression + " AS v"}}}});
    ASSERT_EQ(reply["ok"], true) << c.expression << ": " << reply.dump();
    EXPECT_EQ(reply["value"], Json::array({{{"v", c.expected}}})) << c.expression;
  }

  // This reply is compared as raw text, because parsing it could hide the order of the keys. zeta
  // stands before alpha, so sorted keys would fail. The third column is named we"ird: the quote is
  // doubled for SQL, escaped again for the JSON request, and must come back escaped in the key.
  std::promise<std::string> ordered;
  auto text = ordered.get_future();
  dispatcher.dispatch(R"({"id":2,"op":"sql:select","args":{"db":"sqlite:rows.db","query":)"
                      R"("SELECT 1 AS zeta, 2 AS alpha, 3 AS \"we\"\"ird\" UNION ALL SELECT 4, 5, 6"}})",
                      [&ordered](std::string reply) { ordered.set_value(std::move(reply)); });
  EXPECT_EQ(text.get(),
            R"({"id":2,"ok":true,"value":[{"zeta":1,"alpha":2,"we\"ird":3},{"zeta":4,"alpha":5,"we\"ird":6}]})");
}

}  // namespace
}  // namespace scrivane::sql
