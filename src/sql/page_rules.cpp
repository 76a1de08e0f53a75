#include "sql/page_rules.h"

#include <algorithm>
#include <array>

namespace scrivane::sql::page_rules {
namespace {

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_words(std::string_view left, std::string_view right) {
  return left.size() == right.size() &&
         std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) { return upper(a) == upper(b); });
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_word_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The text after the whitespace and comments that open `text`.
std::string_view skip_blank(std::string_view text) {
  for (;;) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    if (text.starts_with("--")) {
      const std::size_t end = text.find('\n');
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    } else if (text.starts_with("/*")) {
      const std::size_t end = text.find("*/", 2);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
    } else {
      return text;
    }
  }
}

// The text after the token that opens `text` (past its blanks): a quoted
// string or name, a word, or one other character. `word` gets the word,
// upper-cased, or is emptied.
std::string_view next_token(std::string_view text, std::string& word) {
  word.clear();
  if (text.empty()) return text;
  const char opening = text.front();
  const char closing = opening == '[' ? ']' : opening;
  if (opening == '\'' || opening == '"' || opening == '`' || opening == '[') {
    // A doubled quote inside stays inside; the scan resumes after the pair.
    std::size_t at = 1;
    for (;;) {
      const std::size_t end = text.find(closing, at);
      if (end == std::string_view::npos) return {};
      if (closing != ']' && end + 1 < text.size() && text[end + 1] == closing) {
        at = end + 2;
        continue;
      }
      return text.substr(end + 1);
    }
  }
  std::size_t length = 0;
  while (length < text.size() && is_word_character(text[length])) word += upper(text[length++]);
  return text.substr(std::max<std::size_t>(length, 1));
}

constexpr std::array<std::string_view, 8> kPageStatements = {"SELECT", "INSERT", "REPLACE", "UPDATE",
                                                             "DELETE", "VALUES", "WITH",    "EXPLAIN"};
constexpr std::array<std::string_view, 1> kAppendOnlyTables = {"audit_log"};
// The case searches' indexes (the audit log's and the case list's), which the schema's triggers write.
constexpr std::array<std::string_view, 3> kKeptBySchema = {"case_search", "entry_search", "case_list_search"};
// The audit log's references declared ON DELETE SET NULL.
constexpr std::array<std::string_view, 2> kAuditReferences = {"case_id", "document_id"};
// The audit log's id, from its AUTOINCREMENT or IDENTITY counter.
constexpr std::string_view kAuditCounter = "id";

}  // namespace

std::string first_keyword(std::string_view statement) {
  const std::string_view rest = skip_blank(statement);
  std::string keyword;
  for (const char c : rest) {
    if (!is_word_character(c)) break;
    keyword += upper(c);
  }
  return keyword;
}

bool replaces_rows(std::string_view statement) {
  std::string word;
  bool after_replace = false;
  for (std::string_view rest = skip_blank(statement); !rest.empty(); rest = skip_blank(rest)) {
    rest = next_token(rest, word);
    if (after_replace && word == "INTO") return true;
    after_replace = word == "REPLACE";
  }
  return false;
}

bool statement_kind_allowed(std::string_view keyword) {
  return std::find(kPageStatements.begin(), kPageStatements.end(), keyword) != kPageStatements.end();
}

bool is_core_table(std::string_view table) {
  return table.size() >= kCoreTablePrefix.size() &&
         same_words(table.substr(0, kCoreTablePrefix.size()), kCoreTablePrefix);
}

bool is_append_only(std::string_view table) {
  return std::any_of(kAppendOnlyTables.begin(), kAppendOnlyTables.end(),
                     [table](std::string_view name) { return same_words(table, name); });
}

bool is_kept_by_schema(std::string_view table) {
  return std::any_of(kKeptBySchema.begin(), kKeptBySchema.end(),
                     [table](std::string_view name) { return same_words(table, name); });
}

std::string kept_by_schema_refusal(std::string_view table) {
  return "writing to the table " + std::string(table) +
         ", which the database keeps itself from the cases and the audit log";
}

std::string append_only_refusal(std::string_view doing, std::string_view table) {
  return std::string(doing) + " the table " + std::string(table) + ", whose entries are never changed or deleted";
}

bool engine_clears_reference(std::string_view table, std::string_view column) {
  return same_words(table, "audit_log") &&
         std::any_of(kAuditReferences.begin(), kAuditReferences.end(),
                     [column](std::string_view name) { return same_words(column, name); });
}

bool is_counter_column(std::string_view table, std::string_view column) {
  return same_words(table, "audit_log") && same_words(column, kAuditCounter);
}

std::string counter_refusal(std::string_view table, std::string_view column) {
  return "choosing the " + std::string(column) + " of an entry of the table " + std::string(table) +
         ", which its counter gives";
}

}  // namespace scrivane::sql::page_rules
