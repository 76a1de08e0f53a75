/*
 * Feeds raw JSON text to a dispatcher and compares the reply text, parsed again, with the expected
 * envelope: an id, an ok flag, and a value or an error. The fixture registers small commands whose
 * bodies mostly bump a shared counter, so a test can tell a request refused up front from one that
 * reached its handler. Most tests go through one helper that needs the reply before dispatch
 * returns; the test of late answers keeps the reply object and calls it itself. The last tests
 * build requests just over and exactly at the depth and size limits.
 */
#include "shell/ipc/dispatcher.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace scrivane::ipc {
namespace {

// Sends one request and returns the parsed reply, checking that exactly one came back.
Json call(const Dispatcher& dispatcher, const std::string& request) {
  std::vector<std::string> replies;
  // The callback writes to a local by reference, so this helper suits handlers that answer before
  // dispatch returns. One that answers later would write to a dead vector.
  dispatcher.dispatch(request, [&](std::string reply) { replies.push_back(std::move(reply)); });
  EXPECT_EQ(replies.size(), 1u) << request;
  // The count check above is not fatal, so a missing reply gets here and becomes a null Json;
  // front() on an empty vector would be undefined.
  return replies.empty() ? Json() : Json::parse(replies.front());
}

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler indexes args without looking first. That relies on the dispatcher having refused
    // requests that lack src or dest, since a const lookup of an absent key is undefined.
    dispatcher.add_sync("copy_database_file", {{"src", ArgType::String}, {"dest", ArgType::String}},
                        [this](const Json& args) -> Result<Json> {
                          ++body_runs;
                          return Json(args["src"].get<std::string>() + "->" + args["dest"].get<std::string>());
                        });
    dispatcher.add_sync("crash_ack_pending_rust_files", {{"fileNames", ArgType::StringArray}},
                        [this](const Json&) -> Result<Json> {
                          ++body_runs;
                          return Json(nullptr);
                        });
    dispatcher.add_sync("throws", {}, [](const Json&) -> Result<Json> { throw std::runtime_error("boom"); });
    dispatcher.add_sync("fails", {}, [](const Json&) -> Result<Json> { return fail("Source not found: x"); });
    // Accepts data of any type so that one command can carry both deep arrays and long strings. A
    // string is answered with its length in bytes after unescaping, anything else or no data with
    // null.
    dispatcher.add_sync("measure", {{"data", ArgType::Any, Presence::Optional}},
                        [this](const Json& args) -> Result<Json> {
                          ++body_runs;
                          const auto data = args.find("data");
                          if (data == args.end() || !data->is_string()) return Json(nullptr);
                          return Json(data->get<std::string>().size());
                        });
  }
  Dispatcher dispatcher;
  // Starts at 0 for each test, as gtest builds a new fixture every time. "throws" and "fails"
  // leave it alone.
  int body_runs = 0;
};

TEST_F(DispatcherTest, AnswersWithValueAndEchoesId) {
  const Json reply = call(dispatcher, R"({"id":7,"op":"copy_database_file","args":{"src":"a","dest":"b"}})");
  EXPECT_EQ(reply, Json::parse(R"({"id":7,"ok":true,"value":"a->b"})"));
}

TEST_F(DispatcherTest, CommandErrorsComeBackAsPlainText) {
  const Json reply = call(dispatcher, R"({"id":1,"op":"fails","args":{}})");
  EXPECT_EQ(reply, Json::parse(R"({"id":1,"ok":false,"error":"Source not found: x"})"));
}

TEST_F(DispatcherTest, RefusesUnknownAndCaseVariantNames) {
  for (const char* op : {"COPY_DATABASE_FILE", "Copy_Database_File", "copy_database_file ", "sql:load", ""}) {
    // The arguments are valid for copy_database_file, so a lookup that ignored case or trimmed the
    // trailing space would run the body and show up in body_runs.
    const Json reply = call(dispatcher, Json{{"id", 2}, {"op", op}, {"args", {{"src", "a"}, {"dest", "b"}}}}.dump());
    EXPECT_FALSE(reply["ok"].get<bool>()) << op;
    EXPECT_EQ(reply["error"], unknown_op_message(op)) << op;
  }
  EXPECT_EQ(body_runs, 0);
}

TEST_F(DispatcherTest, ArgumentErrorsStopBeforeTheBodyRuns) {
  struct Case {
    const char* request;
    std::string error;
  };
  // Null counts as missing for a required argument, and one number among the strings spoils the
  // whole array. With no args at all, the error names src, the first argument declared, although
  // dest is missing too.
  const std::vector<Case> cases = {
      {R"({"id":1,"op":"copy_database_file","args":{"src":"a"}})",
       missing_argument_message("copy_database_file", "dest")},
      {R"({"id":1,"op":"copy_database_file","args":{"src":"a","dest":null}})",
       missing_argument_message("copy_database_file", "dest")},
      {R"({"id":1,"op":"copy_database_file","args":{"src":1,"dest":"b"}})",
       wrong_type_message("copy_database_file", "src", ArgType::String)},
      {R"({"id":1,"op":"crash_ack_pending_rust_files","args":{}})",
       missing_argument_message("crash_ack_pending_rust_files", "fileNames")},
      {R"({"id":1,"op":"crash_ack_pending_rust_files","args":{"fileNames":["a",2]}})",
       wrong_type_message("crash_ack_pending_rust_files", "fileNames", ArgType::StringArray)},
      {R"({"id":1,"op":"copy_database_file"})", missing_argument_message("copy_database_file", "src")},
  };
  for (const Case& c : cases) {
    const Json reply = call(dispatcher, c.request);
    EXPECT_EQ(reply["ok"], false) << c.request;
    EXPECT_EQ(reply["error"], c.error) << c.request;
  }
  EXPECT_EQ(body_runs, 0);
}

TEST_F(DispatcherTest, MalformedEnvelopesGetAnErrorReplyNotACrash) {
  // The last text is one closing brace short: args is closed, the envelope is not.
  for (const char* request : {"", "not json", "[1,2]", "42", R"({"id":3})", R"({"id":3,"op":5})",
                              R"({"id":3,"op":"fails","args":[1]})", "{\"id\":3,\"op\":\"fails\",\"args\":{}"}) {
    const Json reply = call(dispatcher, request);
    EXPECT_EQ(reply["ok"], false) << request;
    EXPECT_TRUE(reply["error"].is_string()) << request;
  }
}

TEST_F(DispatcherTest, EscapedExceptionIsObservedAndAnsweredAsError) {
  std::string observed;
  dispatcher.set_exception_observer([&](std::string_view op, std::string_view what, std::source_location) {
    // Copies both views into a string, so the check after the call does not depend on what they
    // pointed to.
    observed = std::string(op) + ": " + std::string(what);
  });
  const Json reply = call(dispatcher, R"({"id":4,"op":"throws","args":{}})");
  EXPECT_EQ(reply, Json::parse(R"({"id":4,"ok":false,"error":"boom"})"));
  EXPECT_EQ(observed, "throws: boom");
}

TEST(DispatcherAsyncTest, SecondAnswerOfAHandlerIsDropped) {
  Dispatcher dispatcher;
  Reply kept;
  // Returns without answering; the copy in kept outlives the handler and is what answers later.
  dispatcher.add("later", {}, [&](const Json&, Reply reply) { kept = reply; });
  std::vector<std::string> replies;
  dispatcher.dispatch(R"({"id":9,"op":"later"})", [&](std::string text) { replies.push_back(text); });
  EXPECT_TRUE(replies.empty());
  kept(Json(1));
  kept(Json(2));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(Json::parse(replies[0])["value"], 1);
}

namespace limits {

// The inner value adds no level: nested(2, "[", "]") gives [[1]].
std::string nested(int depth, const std::string& open, const std::string& close, const std::string& inner = "1") {
  std::string text;
  for (int level = 0; level < depth; ++level) text += open;
  text += inner;
  for (int level = 0; level < depth; ++level) text += close;
  return text;
}

// A request whose args.data sits at nesting depth `depth` of the whole text
// (the envelope is level 1, args level 2).
std::string request_with_data(const std::string& data) {
  return R"({"id":5,"op":"measure","args":{"data":)" + data + "}}";
}

}  // namespace limits

TEST_F(DispatcherTest, RequestsOverTheLimitsAreRefusedBeforeAnyHandlerRuns) {
  using limits::nested;
  using limits::request_with_data;
  const std::string deep_arrays = nested(10'000, "[", "]");
  const std::string deep_objects = nested(65, R"({"a":)", "}");
  struct Case {
    const char* name;
    std::string request;
    std::string error;
  };
  // The envelope and args add two levels, so kMaxNestingDepth - 1 arrays in data make the limit
  // plus one. In the size case the x's alone fill the limit, and the quotes and envelope push it
  // over.
  const std::vector<Case> cases = {
      {"10,000 nested arrays, nothing else", deep_arrays, request_too_deep_message()},
      {"10,000 nested arrays in args", request_with_data(deep_arrays), request_too_deep_message()},
      {"10,000 nested arrays as the id", R"({"op":"measure","id":)" + deep_arrays + "}", request_too_deep_message()},
      {"65 nested objects in args", request_with_data(deep_objects), request_too_deep_message()},
      {"one level over, counting the envelope", request_with_data(nested(kMaxNestingDepth - 1, "[", "]")),
       request_too_deep_message()},
      // An escaped backslash ends before the quote: the nesting after it counts.
      {"nesting after a string ending in a backslash",
       R"({"id":5,"op":"measure","args":{"x":"\\","data":)" + nested(70, "[", "]") + "}}", request_too_deep_message()},
      // Unbalanced text is still measured, never read past its end.
      {"unclosed nesting", std::string(kMaxNestingDepth + 1, '['), request_too_deep_message()},
      {"a string over the size limit", request_with_data(std::string("\"").append(kMaxRequestBytes, 'x').append("\"")),
       request_too_large_message()},
  };
  for (const Case& c : cases) {
    const Json reply = call(dispatcher, c.request);
    // The id is null even where the request carries 5, so a caller cannot match such a refusal by
    // id.
    EXPECT_EQ(reply, (Json{{"id", nullptr}, {"ok", false}, {"error", c.error}})) << c.name;
  }
  EXPECT_EQ(body_runs, 0);
}

TEST_F(DispatcherTest, RequestsRightAtTheLimitsAreAnswered) {
  using limits::nested;
  using limits::request_with_data;
  // The envelope and args take two levels; data takes the rest.
  const std::string deepest = request_with_data(nested(kMaxNestingDepth - 2, "[", "]"));
  // Proves the text sits exactly on the limit, 2 + (kMaxNestingDepth - 2); a shallower one would
  // pass the next check without testing the edge.
  EXPECT_EQ(nesting_depth(deepest, 1'000), kMaxNestingDepth);
  EXPECT_EQ(call(dispatcher, deepest), Json::parse(R"({"id":5,"ok":true,"value":null})"));

  const std::string frame = request_with_data(R"("")");
  // The frame already counts both quotes: it is 42 bytes long, so the padding is kMaxRequestBytes
  // - 42 and fills the request to the last byte.
  const std::string padding(kMaxRequestBytes - frame.size(), 'x');
  const std::string largest = request_with_data("\"" + padding + "\"");
  ASSERT_EQ(largest.size(), kMaxRequestBytes);
  EXPECT_EQ(call(dispatcher, largest), (Json{{"id", 5}, {"ok", true}, {"value", padding.size()}}));
  EXPECT_EQ(body_runs, 2);
}

// Brackets inside strings are text (SQL, a document's JSON), not nesting.
TEST_F(DispatcherTest, BracketsInsideStringsDoNotCountAsNesting) {
  // dump() escapes quotes and backslashes, so the second text puts an escaped backslash and an
  // escaped quote before its braces. The third opens with closing brackets, which must not lower
  // the count, and ends in six plain characters that look like an escape.
  for (const std::string& text :
       {std::string(10'000, '['), "\\\"" + std::string(100, '{'), "]]]" + std::string(100, '[') + "\\u0022"}) {
    const std::string request = limits::request_with_data(Json(text).dump());
    const Json reply = call(dispatcher, request);
    EXPECT_EQ(reply["ok"], true) << request.substr(0, 80);
    // Parsing undoes the escapes, so the length is that of the original text: 2 + 100 = 102 for
    // the second, 3 + 100 + 6 = 109 for the third.
    EXPECT_EQ(reply["value"], text.size()) << request.substr(0, 80);
  }
}

}  // namespace
}  // namespace scrivane::ipc
