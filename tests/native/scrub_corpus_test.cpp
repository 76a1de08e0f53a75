// The seeded personal-data corpus (tests/fixtures/scrub-corpus.json, written
// by the application tier's generator) through the native scrubber. Another
// corpus can be given by hand through SCRIVANE_SCRUB_CORPUS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "crash_reporter/scrub.h"

namespace scrivane::crash {
namespace {

using nlohmann::json;

// A variable that is set but empty counts as unset, so the path compiled into the test is used.
std::string corpus_path() {
  const char* chosen = std::getenv("SCRIVANE_SCRUB_CORPUS");
  if (chosen != nullptr && *chosen != '\0') return chosen;
  return SCRIVANE_SCRUB_CORPUS_FILE;
}

// Throws when the file cannot be opened or parsed, which fails the test, so an unreadable corpus
// cannot pass for one without leaks.
json load_corpus() {
  std::ifstream in(corpus_path(), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + corpus_path());
  return json::parse(in);
}

std::string lower(std::string text) {
  // The bytes pass as unsigned char because std::tolower is undefined for negative values, which
  // the bytes of non-ASCII UTF-8 text can be where char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_separator(char c) {
  return std::string_view(" \t\n\r().-/,").find(c) != std::string_view::npos;
}

// The output with separators between digits dropped, so "602) 555-0143" is
// looked at as the digit run it still is.
std::string digit_view(const std::string& output) {
  std::string view;
  for (size_t i = 0; i < output.size(); ++i) {
    // Looks ahead only from a separator that follows a kept digit; the whole run is dropped if a
    // digit also ends it.
    if (is_separator(output[i]) && !view.empty() && is_digit(view.back())) {
      size_t end = i;
      while (end < output.size() && is_separator(output[end])) ++end;
      if (end < output.size() && is_digit(output[end])) {
        // Stops one short because the loop's own increment follows: in "602) 555" the run starts
        // at 3 and end is 5, so i becomes 4 and the next pass reads the 5 at index 5.
        i = end - 1;
        continue;
      }
    }
    view += output[i];
  }
  return view;
}

// One surviving probe is enough. Text probes match in any letter case; digit probes are sought in
// the joined view, so they must be written without separators.
bool leaks(const json& item, const std::string& output) {
  const std::string lowered = lower(output);
  for (const auto& probe : item.at("textProbes"))
    if (lowered.find(lower(probe.get<std::string>())) != std::string::npos) return true;
  const std::string view = digit_view(output);
  for (const auto& probe : item.at("digitProbes"))
    if (view.find(probe.get<std::string>()) != std::string::npos) return true;
  return false;
}

std::string scrub_for_channel(const std::string& channel, const std::string& text) {
  return channel == "message" ? scrub_braces(scrub(text)) : scrub(text);
}

TEST(ScrubCorpus, DigitViewJoinsOnlyRunsSeparatedBySeparators) {
  EXPECT_EQ(digit_view("call (602) 555-0143."), "call (6025550143.");
  // The placeholder is no separator, so digits on either side of a redaction are not joined into a
  // number that the output no longer holds.
  EXPECT_EQ(digit_view("602<redacted-number>-0143"), "602<redacted-number>-0143");
  EXPECT_EQ(digit_view("a - b 12"), "a - b 12");
}

TEST(ScrubCorpus, NoPersonalDataSurvives) {
  const json corpus = load_corpus();
  const json& texts = corpus.at("texts");
  std::map<std::string, size_t> items_by_kind, leaks_by_kind, leaks_by_form;
  std::map<std::string, std::vector<std::string>> unexpected;
  size_t items = 0, leaked = 0;
  for (const json& text : texts) {
    const std::string input = text.at("text").get<std::string>();
    const std::string output = scrub_for_channel(text.at("channel").get<std::string>(), input);
    for (const json& item : text.at("items")) {
      const std::string kind = item.at("kind").get<std::string>();
      const std::string form = item.at("form").get<std::string>();
      ++items;
      ++items_by_kind[kind];
      if (!leaks(item, output)) continue;
      ++leaked;
      ++leaks_by_kind[kind];
      ++leaks_by_form[form];
      // Keeps three examples a form at most, while the counts go on. Dumping as JSON escapes line
      // breaks, so each example stays on one line.
      if (unexpected[form].size() < 3) unexpected[form].push_back(json(input).dump() + " -> " + json(output).dump());
    }
  }

  std::ostringstream figures;
  figures << "native scrub corpus (seed " << corpus.at("seed") << "): " << texts.size() << " texts, " << items
          << " items, " << leaked << " leaks\n";
  // Indexing leaks_by_kind adds a zero for a kind that never leaked, so it is still listed.
  for (const auto& [kind, count] : items_by_kind)
    figures << "  " << kind << " items " << count << ", leaks " << leaks_by_kind[kind] << "\n";
  for (const auto& [form, count] : leaks_by_form) figures << "  leaking form " << form << ": " << count << "\n";
  std::cout << figures.str();

  // The failures come from here: each leaking form has stored at least one example, so the cap
  // cannot hide a leak.
  for (const auto& [form, examples] : unexpected)
    for (const std::string& example : examples) ADD_FAILURE() << form << " leaks: " << example;
  EXPECT_GE(items, texts.size());
}

}  // namespace
}  // namespace scrivane::crash
