// The page's rules (sql/page_rules.h) on a PostgreSQL server, read from the
// statement's text, since the server has no authorizer to ask.
//
// What the server itself enforces is left to it: one statement per call (the
// extended protocol refuses more), the firm role's privileges (never a
// superuser: no server files, no other roles), the audit log's append-only
// trigger, the statement time. What is read here: the statement's kind (a
// query or a row change, never DDL, transaction control, COPY, DO, SET,
// LISTEN or NOTIFY), no SELECT … INTO (which creates a table), no function
// that reaches past the firm's rows (the server's own pg_ functions, large
// objects, set_config and setval, the *_to_xml functions that run a query
// of their own text, dblink), no name of the core's own tables, and no
// Unicode-escaped name, which could spell any of these.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace scrivane::sql {

// The refused part of `statement` ("CREATE", "the function set_config",
// "SELECT INTO", "the table _scrivane_migrations"), or empty when the page
// may send it.
std::string refusal_on_server(std::string_view statement);

// The highest $N the statement names outside its strings, quoted names and
// comments (PostgreSQL's forms, dollar quoting included); 0 when none.
std::size_t highest_parameter(std::string_view statement);

}  // namespace scrivane::sql
