// The shapes of the page's calls that every engine answers alike.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/result.h"

namespace scrivane::sql {

// One statement of a transaction call, with its values ($1, $2, ...). With
// `expect_change`, a statement that changes no row (an update whose version
// guard no longer matches) fails the whole transaction with
// unchanged_statement_message.
struct TransactionStatement {
  std::string query;
  nlohmann::json values = nlohmann::json::array();
  bool expect_change = false;
};

// "The transaction was rolled back: statement {position} changed no row.",
// counting from 1; the application tier reads the position back.
std::string unchanged_statement_message(std::size_t position);

// The `statements` argument of sql:transaction, or why it cannot be read.
Result<std::vector<TransactionStatement>> read_transaction_statements(const nlohmann::json& list);

}  // namespace scrivane::sql
