#include "sql/postgres_guard.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "sql/page_rules.h"

namespace scrivane::sql {
namespace {

enum class Kind { Word, QuotedName, EscapedName, Parameter, Other };

struct Token {
  Kind kind;
  std::string text;  // a word upper-cased; a quoted name as written inside its quotes; a parameter's digits
};

bool is_word_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_word_character(char c) {
  return is_word_start(c) || (c >= '0' && c <= '9') || c == '$';
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Past the quoted text opening at `at`; a doubled quote stays inside, and an
// escaped one too when `escapes`.
std::size_t past_quoted(std::string_view text, std::size_t at, char quote, bool escapes, std::string* inside) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (escapes && text[i] == '\\') {
      ++i;
    } else if (text[i] == quote) {
      if (i + 1 < text.size() && text[i + 1] == quote) {
        if (inside != nullptr) *inside += quote;
        ++i;
      } else {
        return i + 1;
      }
    } else if (inside != nullptr) {
      *inside += text[i];
    }
  }
  return text.size();
}

std::size_t past_block_comment(std::string_view text, std::size_t at) {
  int depth = 0;
  for (std::size_t i = at; i + 1 < text.size(); ++i) {
    if (text[i] == '/' && text[i + 1] == '*') {
      ++depth;
      ++i;
    } else if (text[i] == '*' && text[i + 1] == '/') {
      ++i;
      if (--depth == 0) return i + 1;
    }
  }
  return text.size();
}

// The statement's tokens that matter to the rules: words, quoted names and
// parameters and single characters; strings, numbers and comments are
// skipped.
std::vector<Token> tokens_of(std::string_view text) {
  std::vector<Token> tokens;
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const std::string_view rest = text.substr(at);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++at;
    } else if (rest.starts_with("--")) {
      const std::size_t end = text.find('\n', at);
      at = end == std::string_view::npos ? text.size() : end + 1;
    } else if (rest.starts_with("/*")) {
      at = past_block_comment(text, at);
    } else if ((c == 'U' || c == 'u') && rest.size() > 2 && rest[1] == '&' && (rest[2] == '"' || rest[2] == '\'')) {
      tokens.push_back({Kind::EscapedName, ""});
      at = past_quoted(text, at + 2, rest[2], false, nullptr);
    } else if ((c == 'E' || c == 'e') && rest.size() > 1 && rest[1] == '\'') {
      at = past_quoted(text, at + 1, '\'', true, nullptr);
    } else if (c == '\'') {
      at = past_quoted(text, at, '\'', false, nullptr);
    } else if (c == '"') {
      Token name{Kind::QuotedName, ""};
      at = past_quoted(text, at, '"', false, &name.text);
      tokens.push_back(std::move(name));
    } else if (c == '$') {
      // A parameter ($1), or a dollar-quoted string ($$…$$, $tag$…$tag$).
      std::size_t end = at + 1;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      if (end > at + 1) {
        tokens.push_back({Kind::Parameter, std::string(text.substr(at + 1, end - at - 1))});
        at = end;
        continue;
      }
      while (end < text.size() && is_word_character(text[end]) && text[end] != '$') ++end;
      if (end < text.size() && text[end] == '$') {
        const std::string_view tag = text.substr(at, end - at + 1);
        const std::size_t close = text.find(tag, end + 1);
        at = close == std::string_view::npos ? text.size() : close + tag.size();
      } else {
        ++at;
      }
    } else if (is_word_start(c)) {
      Token word{Kind::Word, ""};
      while (at < text.size() && is_word_character(text[at])) word.text += upper(text[at++]);
      tokens.push_back(std::move(word));
    } else if (c >= '0' && c <= '9') {
      while (at < text.size() && (is_word_character(text[at]) || text[at] == '.')) ++at;
    } else {
      tokens.push_back({Kind::Other, std::string(1, c)});
      ++at;
    }
  }
  return tokens;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// A name as the server resolves it, lower-cased for the comparisons here.
std::optional<std::string> name_of(const Token& token) {
  if (token.kind != Kind::Word && token.kind != Kind::QuotedName) return std::nullopt;
  return lower(token.text);
}

// Functions that reach past the firm's rows: the server's own (files, other
// sessions, settings, notifications, locks), large objects, sequences, and
// those that run a query given as text.
bool function_refused(const std::string& name) {
  constexpr std::array<std::string_view, 5> kPrefixes = {"pg_", "lo_", "dblink", "txid_", "query_to_"};
  constexpr std::array<std::string_view, 7> kNames = {"set_config", "setval",  "nextval", "loread",
                                                      "lowrite",    "currval", "lastval"};
  for (std::string_view prefix : kPrefixes)
    if (name.starts_with(prefix)) return true;
  if (name.find("_to_xml") != std::string::npos) return true;
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

}  // namespace

std::size_t highest_parameter(std::string_view statement) {
  constexpr std::size_t kMostParameters = 100'000'000;
  std::size_t highest = 0;
  for (const Token& token : tokens_of(statement)) {
    if (token.kind != Kind::Parameter) continue;
    std::size_t number = 0;
    for (const char digit : token.text) {
      number = number * 10 + static_cast<std::size_t>(digit - '0');
      if (number > kMostParameters) return kMostParameters;
    }
    highest = std::max(highest, number);
  }
  return highest;
}

std::string refusal_on_server(std::string_view statement) {
  const std::vector<Token> tokens = tokens_of(statement);
  if (tokens.empty() || tokens.front().kind != Kind::Word) return "a statement that is not a query or a row change";
  const std::string& first = tokens.front().text;
  // SQLite's own statements of the shared list have no meaning here.
  const bool sqlite_only = first == "PRAGMA" || first == "REPLACE" || first == "EXPLAIN";
  if (!page_rules::statement_kind_allowed(first) || sqlite_only) return first;
  for (std::size_t at = 0; at < tokens.size(); ++at) {
    const Token& token = tokens[at];
    if (token.kind == Kind::EscapedName) return "a name written with Unicode escapes";
    if (token.kind == Kind::Word && token.text == "INTO" && (at == 0 || tokens[at - 1].text != "INSERT"))
      return "SELECT INTO";
    const auto name = name_of(token);
    if (!name) continue;
    if (page_rules::is_core_table(*name)) return "the table " + *name;
    const bool called = at + 1 < tokens.size() && tokens[at + 1].kind == Kind::Other && tokens[at + 1].text == "(";
    if (called && function_refused(*name)) return "the function " + *name;
  }
  return "";
}

}  // namespace scrivane::sql
