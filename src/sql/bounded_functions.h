// SQLite's built-in functions whose one call can run far longer than its
// input is large, replaced on a bridge connection by versions with the same
// answers that stop when the page's call is out of time.
//
// A statement's time limit is checked between the steps of SQLite's virtual
// machine, and one function call is one step: instr and replace compare the
// pattern at every position of the text (so their time grows with the
// product of the two sizes), and trim with a list of characters looks up
// every character of the text in that list. Here instr and replace search
// in slices and look at the clock between them, and trim looks characters
// up in a set.
#pragma once

#include <sqlite3.h>

#include "common/result.h"

namespace scrivane::sql {

class StatementGuard;

// Registers instr(X,Y), replace(X,Y,Z), trim(X,Y), ltrim(X,Y) and rtrim(X,Y)
// on `connection`. The guard must outlive the connection.
Result<void> install_bounded_functions(sqlite3* connection, StatementGuard& guard);

}  // namespace scrivane::sql
