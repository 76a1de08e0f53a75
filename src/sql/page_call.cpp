/*
 * Reads the `statements` argument of a transaction call into typed statements and words the
 * message for a statement that changed no row. Nothing is run here: one malformed entry refuses
 * the whole list.
 */
#include "sql/page_call.h"

namespace scrivane::sql {

using Json = nlohmann::json;

std::string unchanged_statement_message(std::size_t position) {
  return "The transaction was rolled back: statement " + std::to_string(position) + " changed no row.";
}

Result<std::vector<TransactionStatement>> read_transaction_statements(const Json& list) {
  const auto malformed = [] {
    return fail(
        "invalid args `statements` for command `sql:transaction`: each statement must be an object with a text "
        "`query`, an optional array `values` and an optional boolean `expectChange`");
  };
  std::vector<TransactionStatement> statements;
  statements.reserve(list.size());
  for (const Json& item : list) {
    if (!item.is_object()) return malformed();
    const auto query = item.find("query");
    const auto values = item.find("values");
    const auto expect_change = item.find("expectChange");
    if (query == item.end() || !query->is_string()) return malformed();
    // An explicit null counts as absent, here and for `expectChange`; a value of another wrong
    // type is refused rather than converted.
    const bool no_values = values == item.end() || values->is_null();
    if (!no_values && !values->is_array()) return malformed();
    const bool no_expectation = expect_change == item.end() || expect_change->is_null();
    if (!no_expectation && !expect_change->is_boolean()) return malformed();
    // The defaults are filled in here: {"query": "DELETE FROM t"} becomes that text with an empty
    // array and false. Other keys are ignored.
    statements.push_back({query->get<std::string>(), no_values ? Json::array() : *values,
                          !no_expectation && expect_change->get<bool>()});
  }
  return statements;
}

}  // namespace scrivane::sql
