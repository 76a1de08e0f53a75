#include "crash_reporter/scrub.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <memory>
#include <vector>

namespace scrivane::crash {
namespace {

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using CompiledPattern = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

enum class Case { Exact, Either };

struct Rule {
  const char* pattern;
  Case letter_case;
  const char* replacement;
};

// Unicode-aware \d, \s and \b (UCP), as the rules are written for any script.
// E-mail: local parts and domains in any script, as clients' names are not all
// ASCII. Phone: a leading "+1" may be followed directly by the number (E.164).
// Numbers: a run without thousands separators is taken whole, so no part of a
// long number survives. A user folder named on its own ends at white space
// (Linux names have none). A statement echoed with its values loses each
// quoted literal right after "=", "(", ",", LIKE, IN or VALUES; quoted words
// elsewhere are code names, not data.
constexpr std::array<Rule, 13> kRuleSet{{
    {R"(\?[^\s)>'"]+)", Case::Exact, "?<query-redacted>"},
    {R"([\p{L}\p{N}._%+-]+@[\p{L}\p{N}.-]+\.\p{L}{2,})", Case::Either, "<redacted-email>"},
    {R"((?:\+\d{1,2}[-.\s]?|\b)(?:\(\d{3}\)|\d{3})[-.\s]?\d{3}[-.\s]?\d{4}\b)", Case::Exact, "<redacted-phone>"},
    {R"(\$?(?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d{2})?\b)", Case::Exact, "<redacted-number>"},
    {R"(C:\\Users\\[^\\/]+\\)", Case::Either, R"(C:\Users\<redacted>\)"},
    {R"(/Users/[^/]+/)", Case::Exact, "/Users/<redacted>/"},
    {R"(/Users/[^/\s]+)", Case::Exact, "/Users/<redacted>"},
    {R"(/home/[^/\s]+)", Case::Exact, "/home/<redacted>"},
    {R"(\b[A-Z]{1,6}\d{2,}[-/]?\d{2,8}\b)", Case::Exact, "<redacted-ref>"},
    {R"(\bnear\s+"[^"]*")", Case::Either, R"(near "<redacted>")"},
    {R"(\bnear\s+`[^`]*`)", Case::Either, "near `<redacted>`"},
    {R"(\bnear\s+'[^']*')", Case::Either, "near '<redacted>'"},
    {R"((?:(?<=[=(,])|(?<=[=(,]\s)|(?<=\bLIKE\s)|(?<=\bIN\s)|(?<=\bVALUES\s))'[^']*')", Case::Either, "'<redacted>'"},
}};

constexpr Rule kBracesRule{R"(\{[^\}]{1,64}\})", Case::Exact, "<redacted>"};
constexpr Rule kFrameNumberRule{R"(^\s*\d+:\s*)", Case::Exact, ""};

CompiledPattern compile(const Rule& rule) {
  uint32_t options = PCRE2_UTF | PCRE2_UCP;
  if (rule.letter_case == Case::Either) options |= PCRE2_CASELESS;
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(rule.pattern), PCRE2_ZERO_TERMINATED, options,
                                   &error_code, &error_offset, nullptr);
  // The patterns are fixed text; one that does not compile is a programming
  // error caught by the first test run, so there is nothing to recover.
  if (code == nullptr) std::abort();
  return CompiledPattern(code);
}

struct Patterns {
  std::vector<CompiledPattern> rule_set;
  CompiledPattern braces;
  CompiledPattern frame_number;

  Patterns() : braces(compile(kBracesRule)), frame_number(compile(kFrameNumberRule)) {
    for (const Rule& rule : kRuleSet) rule_set.push_back(compile(rule));
  }
};

// Built once, on first use, and only read afterwards: the one thing crash
// records on different threads share.
const Patterns& patterns() {
  static const Patterns compiled;
  return compiled;
}

// Every non-overlapping match, left to right, replaced by `replacement`
// taken literally. `subject` is well-formed UTF-8.
std::string substitute(const pcre2_code* code, std::string_view subject, const char* replacement) {
  MatchData match(pcre2_match_data_create_from_pattern(code, nullptr));
  std::string output(subject.size() + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    PCRE2_SIZE length = output.size();
    const int result = pcre2_substitute(
        code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
        PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_LITERAL | PCRE2_NO_UTF_CHECK,
        match.get(), nullptr, reinterpret_cast<PCRE2_SPTR>(replacement), PCRE2_ZERO_TERMINATED,
        reinterpret_cast<PCRE2_UCHAR*>(output.data()), &length);
    if (result >= 0) {
      output.resize(length);
      return output;
    }
    if (result != PCRE2_ERROR_NOMEMORY) break;
    output.assign(length, '\0');  // `length` now holds the size needed
  }
  // A match failure (resource limits) leaves nothing scrubbed by this rule;
  // dropping the text entirely is the safe answer.
  return "<unscrubbable>";
}

// Length of the well-formed UTF-8 sequence at `text[at]`, or 0.
size_t sequence_length(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

}  // namespace

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t length = sequence_length(text, at);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++at;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::string scrub(std::string_view text) {
  std::string result = valid_utf8(text);
  for (size_t i = 0; i < kRuleSet.size(); ++i)
    result = substitute(patterns().rule_set[i].get(), result, kRuleSet[i].replacement);
  return result;
}

std::string scrub_braces(std::string_view text) {
  return substitute(patterns().braces.get(), valid_utf8(text), kBracesRule.replacement);
}

std::string strip_frame_number(std::string_view line) {
  const std::string text = valid_utf8(line);
  MatchData match(pcre2_match_data_create_from_pattern(patterns().frame_number.get(), nullptr));
  const int found = pcre2_match(patterns().frame_number.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                0, PCRE2_NO_UTF_CHECK, match.get(), nullptr);
  if (found < 0) return text;
  const PCRE2_SIZE* span = pcre2_get_ovector_pointer(match.get());
  return text.substr(0, span[0]) + text.substr(span[1]);
}

void prepare_patterns() {
  (void)patterns();
}

}  // namespace scrivane::crash
