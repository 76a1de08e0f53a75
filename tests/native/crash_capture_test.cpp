/*
 * Tests native crash capture, from scrubbing personal data, code path labels and fingerprints up
 * to the pending record files and the hook for fatal failures. The text functions are checked
 * against tables of exact strings. The file tests work in a temporary home folder: a record is
 * written once under a name made from its id, can be drained repeatedly, and is deleted when
 * acknowledged. The last tests make exceptions and signals happen for real, in a command, on the
 * SQL worker or in a forked child, then drain the folder to see what was recorded.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "crash_reporter/crash_commands.h"
#include "crash_reporter/crash_hook.h"
#include "crash_reporter/crash_record.h"
#include "crash_reporter/pending_files.h"
#include "crash_reporter/scrub.h"
#include "crash_reporter/stack_trace.h"
#include "pending_record_fixture.h"
#include "sql/bridge.h"
#include "test_support.h"

// Outside namespace scrivane::crash on purpose: the capture leaves its own
// frames out of a trace, and these tests look for theirs in it.
namespace scrivane::crash_capture_test {
namespace {

namespace fs = std::filesystem;
using namespace scrivane::crash;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

TEST(CrashScrub, RuleSetReplacesPersonalDataInOrder) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // Each rule works on what the earlier ones left, so their order shows in the results.
  // 602-555-1234 is taken whole as a phone number before the number rule runs; where the phone
  // rule does not match, as with (602), the number rule replaces 602, 555 and 1234 one by one.
  const Case cases[] = {
      // The closing quote goes with the fragment, so the colon stays where it was.
      {R"(near "clients": syntax error)", R"(near "<redacted>": syntax error)"},
      {"NEAR  `smith_v_smith`: no such table", "near `<redacted>`: no such table"},
      {"sent to jane.doe+court@example.com today", "sent to <redacted-email> today"},
      {"MAIL Jane.Doe@Example.COM", "MAIL <redacted-email>"},
      // A country code goes with the number, written apart or not (E.164). A
      // word boundary cannot sit before "(" after a space, so that form falls
      // to the number rule piece by piece.
      {"call 602-555-1234 or +1 602.555.1234 or +16025551234",
       "call <redacted-phone> or <redacted-phone> or <redacted-phone>"},
      {"call (602) 555-1234", "call (<redacted-number>) <redacted-number>-<redacted-number>"},
      {"support of $1,234.56 monthly", "support of <redacted-number> monthly"},
      // A run of digits goes whole, however long.
      {"row 12345, amount_cents=21292675", "row <redacted-number>, amount_cents=<redacted-number>"},
      {"GET /cases?client=smith&id=4]tail", "GET /cases?<query-redacted>"},
      // Numbers go before references, so a reference keeps only its letters.
      {"case FC2024-001234 filed", "case FC<redacted-number>-<redacted-number> filed"},
      {"file CASE12345678 and D20079939", "file CASE<redacted-number> and D<redacted-number>"},
      {"from codyñ@cox.net", "from <redacted-email>"},
      {"near 'Nguyen' at line 1", "near '<redacted>' at line <redacted-number>"},
      // An echoed statement loses its literals; a quoted code name stays.
      {"UPDATE clients SET last_name = 'Garcia', note='x' WHERE name IN ('Ana','Ben') OR city LIKE 'Mesa%' "
       "(reading 'trim')",
       "UPDATE clients SET last_name = '<redacted>', note='<redacted>' WHERE name IN ('<redacted>','<redacted>') OR "
       "city LIKE '<redacted>' (reading 'trim')"},
      {"no access to /home/mcastillo /home/jrobles/x or /Users/jrobles",
       "no access to /home/<redacted> /home/<redacted>/x or /Users/<redacted>"},
      {R"(c:\users\Alice\Documents\x.db)", R"(C:\Users\<redacted>\Documents\x.db)"},
      {"/Users/alice/Library/x", "/Users/<redacted>/Library/x"},
      {"/home/alice/.config/x", "/home/<redacted>/.config/x"},
      // Digits and spaces of any script count.
      {"amount \u0663\u0664\u0665 due", "amount <redacted-number> due"},
      {"phone 602\u00a0555\u00a01234", "phone <redacted-phone>"},
      {"no personal data here", "no personal data here"},
  };
  for (const Case& c : cases) EXPECT_EQ(scrub(c.input), c.expected) << c.input;
}

TEST(CrashScrub, BracesRuleTakesShortGroupsOnly) {
  // The limit is 64 characters between the braces: 65 stay as they are, 64 are still replaced,
  // braces included.
  const std::string long_group = "{" + std::string(65, 'x') + "}";
  EXPECT_EQ(scrub_braces("missing {caseId} in {template}"), "missing <redacted> in <redacted>");
  EXPECT_EQ(scrub_braces("kept " + long_group), "kept " + long_group);
  EXPECT_EQ(scrub_braces("{" + std::string(64, 'x') + "}"), "<redacted>");
}

TEST(CrashScrub, IllFormedTextIsRepairedNotDropped) {
  // The literals are split because a hex escape takes in all hex digits that follow, and the b
  // would become part of \xff. The stray \xff gives one replacement character; the cut-off
  // sequence \xe2\x82 gives two, one for each byte.
  EXPECT_EQ(valid_utf8("a\xff"
                       "b\xe2\x82"),
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd\xef\xbf\xbd");
  // A bad byte inside the user name must not keep the home folder rule from matching.
  EXPECT_EQ(scrub("path /home/al\xffice/x"), "path /home/<redacted>/x");
}

TEST(CrashCodePath, LabelsComeFromFrameLines) {
  struct Case {
    const char* name;
    std::string stack;
    std::string expected;
  };
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "  " + std::to_string(i) + ": app::step" + std::to_string(i) + "\n";
  // A label is the frame's function name without its number, quotes, markers or offset: m::n+0x1f
  // gives m::n, and a bare address gives (native). Location lines, headers and names without "::",
  // such as main, give no label.
  const Case cases[] = {
      {"demangled frames with locations",
       "   0: scrivane::sql::Bridge::run(...)\n             at /src/sql/bridge.cpp:90:5\n   1: main\n",
       "scrivane::sql::Bridge::run(...)"},
      {"repeated frames once", "  0: a::b\n  1: a::b\n  2: c::d\n", "a::b -> c::d"},
      {"twenty frames give eight", twenty,
       "app::step0 -> app::step1 -> app::step2 -> app::step3 -> app::step4 -> app::step5 -> app::step6 -> app::step7"},
      {"markers and quotes", "  0: \"x::y\" (+0x10)\n  1: `p::q` (inlined)\n  2: m::n+0x1f\n  3: 0x7f00::\n",
       "x::y -> p::q -> m::n -> (native)"},
      {"plus without a path before it is no frame", "  0: lib+0x1::z\n  1: k::l\r\n", "k::l"},
      {"headers skipped", "stack backtrace::\nnote:: run with x\n  0: r::s\n", "r::s"},
  };
  for (const Case& c : cases) EXPECT_EQ(code_path_of(c.stack), c.expected) << c.name;
}

TEST(CrashCodePath, WithoutFrameLinesTheFirstEightLinesAreScrubbed) {
  std::string stack;
  // i runs from 1 to 10, which gives the letters b to k, and the first eight end at i. Digits
  // would not do here, since they would be scrubbed as numbers.
  for (int i = 1; i <= 10; ++i) stack += "line " + std::string(1, static_cast<char>('a' + i)) + "\n";
  EXPECT_EQ(code_path_of(stack), "line b -> line c -> line d -> line e -> line f -> line g -> line h -> line i");
  EXPECT_EQ(code_path_of("at /home/alice/x\r\nsecond"), "at /home/<redacted>/x -> second");
  EXPECT_EQ(code_path_of(""), "");
}

TEST(CrashFingerprint, HashesCodePointsOfTypeMessageAndStack) {
  struct Case {
    const char* message;
    const char* stack;
    const char* expected;
  };
  // Worked out by hand from h = h * 31 + code point over "rust_panic|{message}|{stack}".
  const Case cases[] = {
      {"", "", "fp-1028623652"},
      {"boom", "   0: a::b\n", "fp-91471966"},
      {"oops", "", "fp-1019255641"},
      // One code point, where UTF-16 would hash two units.
      {"\xf0\x9f\x98\x80", "", "fp-1818581988"},
  };
  // Traced for the empty message and stack: the text is "rust_panic||", so h is 114 after r and
  // 114 * 31 + 117 = 3651 after u. At the end it has wrapped in 32 bits to 3266343644, which is
  // -1028623652 as a signed number, and the label shows it without the sign.
  for (const Case& c : cases) EXPECT_EQ(fingerprint_of(c.message, c.stack), c.expected) << c.message;
  EXPECT_EQ(fingerprint_of("same", "stack"), fingerprint_of("same", "stack"));
  EXPECT_NE(fingerprint_of("same", "stack"), fingerprint_of("same", "stack2"));
}

TEST(CrashRecord, PendingRecordHasItsMembersInOrder) {
  FailureReport failure;
  failure.message = "query failed near \"smith\" for {caseId}";
  failure.file = "/home/alice/src/sql/bridge.cpp";
  failure.line = 90;
  failure.column = 5;
  failure.stack_trace = "   0: scrivane::sql::Bridge::run(...)\n             at /home/alice/src/sql/bridge.cpp:90:5\n";
  // The first time goes into the id and the second into occurredAt; they differ by 3 ms here to
  // show which goes where. 4242 becomes the last part of the id.
  const SerializedCrashPending record = make_pending_record(failure, {1700000000123, 1700000000120}, 4242);

  EXPECT_EQ(record.id, "cr-rust-1700000000123-4242");
  EXPECT_EQ(record.occurred_at, "2023-11-14T22:13:20.120Z");
  EXPECT_EQ(record.app_version, "1.0.3");
  EXPECT_EQ(record.os_info, build_os_info());
  EXPECT_EQ(record.error_type, "rust_panic");
  EXPECT_EQ(record.scrubbed_message, "query failed near \"<redacted>\" for <redacted>");
  // The stored trace opens with the scrubbed message and the location, then come the scrubbed
  // frames. Frame, line and column numbers fall to the number rule like any others.
  EXPECT_EQ(record.scrubbed_stack_trace,
            "query failed near \"<redacted>\" for <redacted> | panic at "
            "/home/<redacted>/src/sql/bridge.cpp:<redacted-number>:<redacted-number>\n"
            "   <redacted-number>: scrivane::sql::Bridge::run(...)\n"
            "             at /home/<redacted>/src/sql/bridge.cpp:<redacted-number>:<redacted-number>\n");
  EXPECT_EQ(record.code_path, "scrivane::sql::Bridge::run(...)");
  // Hashed from the scrubbed message and frames, without the location in front. Home folder names
  // and line numbers are already replaced, so they do not split one failure into several
  // fingerprints.
  EXPECT_EQ(record.fingerprint, fingerprint_of(record.scrubbed_message, scrub(failure.stack_trace)));

  const std::string json = to_json(record);
  EXPECT_EQ(json.find_first_of(" \n"), json.find(' ')) << "only spaces inside strings";
  std::vector<std::string> keys;
  // ordered_json keeps the members as written; plain nlohmann::json would sort the keys and hide a
  // wrong order.
  const auto parsed = nlohmann::ordered_json::parse(json);
  for (const auto& [key, value] : parsed.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "occurredAt", "appVersion", "osInfo", "errorType", "scrubbedMessage",
                                            "scrubbedStackTrace", "codePath", "userActionAtCrash", "fingerprint"}));
  EXPECT_TRUE(json.starts_with(R"({"id":"cr-rust-1700000000123-4242","occurredAt":)"));
  EXPECT_NE(json.find(R"("userActionAtCrash":null)"), std::string::npos);
  EXPECT_EQ(build_os_info(), "linux x86_64");
  EXPECT_EQ(rfc3339_millis(0), "1970-01-01T00:00:00.000Z");
}

TEST(CrashRecord, FileNameKeepsLettersDigitsAndDashes) {
  EXPECT_EQ(pending_file_name("cr-rust-1700000000123-4242", 4242), "cr-rust-1700000000123-4242_4242.json");
  // Each character that is not kept becomes one underscore, so no slash or dot of the id survives.
  // The é is two bytes in UTF-8 but gives one underscore: the three before the 7 stand for the
  // dot, the é and the separator.
  EXPECT_EQ(pending_file_name("cr/../x y.é", 7), "cr____x_y___7.json");
}

TEST(CrashRecord, FailuresInOneMillisecondGetDistinctIds) {
  std::set<int64_t> seen;
  // A fast loop makes many calls within one millisecond, so the id time has to move on even when
  // the clock has not. It can therefore differ from the time of the crash.
  for (int i = 0; i < 2000; ++i) EXPECT_TRUE(seen.insert(crash_time_now().id_millis).second);
}

TEST(CrashStackTrace, NamesAreShortenedToTheirPath) {
  EXPECT_EQ(shorten_function_name("scrivane::sql::Bridge::run(std::string const&, int) const"),
            "scrivane::sql::Bridge::run(...)");
  // Template arguments and parameter lists shrink to dots, and a trailing const or clone note is
  // dropped. Brackets that belong to a name stay: operator[], operator<<, (anonymous namespace)
  // and the braces around a lambda.
  EXPECT_EQ(shorten_function_name("std::vector<int, std::allocator<int> >::operator[](unsigned long)"),
            "std::vector<...>::operator[](...)");
  EXPECT_EQ(shorten_function_name("scrivane::(anonymous namespace)::go(int)::{lambda(int)#1}::operator()(int) const"),
            "scrivane::(anonymous namespace)::go(...)::{lambda(...)#1}::operator()(...)");
  EXPECT_EQ(shorten_function_name("a::operator<<(std::ostream&)"), "a::operator<<(...)");
  EXPECT_EQ(shorten_function_name("scrivane::ipc::Dispatcher::dispatch(std::string_view) const [clone .cold]"),
            "scrivane::ipc::Dispatcher::dispatch(...)");
  EXPECT_EQ(shorten_function_name("go(int) [clone .constprop.0] [clone .isra.0]"), "go(...)");
  EXPECT_EQ(shorten_function_name("main"), "main");
}

// A home folder of the test's own, so no record reaches the real one.
class PendingFilesTest : public ::testing::Test {
 protected:
  fs::path pending() const { return home_.pending(); }
  void put(const std::string& name, const std::string& text) {
    fs::create_directories(pending());
    write_text(pending() / name, text);
  }
  static std::string record_json(const std::string& id) { return testing::pending_record_json(id); }
  // Sorts the names, because a directory lists its files in no fixed order. A failed drain is
  // reported as a test failure and gives an empty list.
  std::vector<std::string> drained_names() {
    auto rows = drain_pending_records();
    EXPECT_TRUE(rows.ok()) << (rows.ok() ? "" : rows.error());
    std::vector<std::string> names;
    if (rows.ok())
      for (const PendingRow& row : rows.value()) names.push_back(row.file_name);
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempHome home_;
};

TEST_F(PendingFilesTest, WrittenRecordIsDrainedUntilAcknowledged) {
  EXPECT_TRUE(drained_names().empty()) << "a missing folder is empty";
  SerializedCrashPending record = *parse_pending(record_json("cr-rust-5-77"));
  const auto written = write_pending_record(record, 77);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->filename(), "cr-rust-5-77_77.json");
  EXPECT_EQ(read_text(*written), to_json(record));
  // The same name again never replaces the first record.
  record.scrubbed_message = "second";
  // The message differs but the id and number do not, and the file name is made from those.
  EXPECT_FALSE(write_pending_record(record, 77));
  EXPECT_EQ(read_text(*written), record_json("cr-rust-5-77"));

  auto rows = drain_pending_records();
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows.value().size(), 1u);
  EXPECT_EQ(rows.value()[0].file_name, "cr-rust-5-77_77.json");
  EXPECT_EQ(rows.value()[0].record.id, "cr-rust-5-77");
  EXPECT_EQ(drained_names().size(), 1u) << "draining deletes nothing";

  // An empty list acknowledges nothing; it does not stand for every file. The next call shows that
  // white space around a name is trimmed.
  ASSERT_TRUE(acknowledge_pending_files({}).ok());
  EXPECT_EQ(drained_names().size(), 1u);
  ASSERT_TRUE(acknowledge_pending_files({"  cr-rust-5-77_77.json\n"}).ok());
  EXPECT_TRUE(drained_names().empty());
}

TEST_F(PendingFilesTest, DrainSkipsWhatIsNotAUsableRecord) {
  put("a.txt", record_json("cr-rust-1-1"));
  // The extension is compared with its letter case, and in std::filesystem terms a name that is
  // just ".json" has no extension.
  put("b.JSON", record_json("cr-rust-2-1"));
  put(".json", record_json("cr-rust-3-1"));
  put("not-json.json", "{\"id\":");
  put("wrong-type.json", R"({"id":5,"occurredAt":"t","appVersion":"v","osInfo":"o","errorType":"e",)"
                         R"("scrubbedMessage":"m","scrubbedStackTrace":"s","codePath":"c","fingerprint":"f"})");
  put("array.json", "[1,2]");
  // Nine members instead of ten: a record without userActionAtCrash is still read, and the value
  // comes out empty, as it does for null.
  std::string nine = record_json("cr-rust-9-1");
  nine.replace(nine.find(R"("userActionAtCrash":null,)"), std::string(R"("userActionAtCrash":null,)").size(), "");
  put("nine.json", nine);
  put("extra.json", record_json("cr-rust-10-1").insert(1, R"("later":[1],)"));

  auto rows = drain_pending_records();
  ASSERT_TRUE(rows.ok()) << rows.error();
  std::vector<std::string> names;
  for (const PendingRow& row : rows.value()) {
    names.push_back(row.file_name);
    EXPECT_FALSE(row.record.user_action_at_crash.has_value());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"extra.json", "nine.json"}));
  for (const char* kept : {"a.txt", "b.JSON", "not-json.json", "wrong-type.json", "array.json"})
    EXPECT_TRUE(fs::exists(pending() / kept)) << kept;
}

// A crash record the hook began but never finished (a full disk, its time
// limit, a power cut) must not end native crash intake for good.
TEST_F(PendingFilesTest, EmptyFileIsSkippedLikeAnyUnusableOne) {
  put("empty.json", "");
  put("good.json", record_json("cr-rust-1-1"));
  EXPECT_EQ(drained_names(), std::vector<std::string>{"good.json"});
  EXPECT_TRUE(fs::exists(pending() / "empty.json")) << "the drain changes no file";
}

TEST_F(PendingFilesTest, RecordCutShortNeverCarriesAPendingName) {
  SerializedCrashPending record = *parse_pending(record_json("cr-rust-6-88"));
  record.scrubbed_stack_trace = std::string(4096, 's');
  fs::create_directories(pending());
  // A file size limit stops the write partway, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, which by default ends the process. When it is ignored,
  // write() fails with EFBIG instead, an error the code under test can handle.
  const auto saved_signal = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // The soft limit alone goes down, since an unprivileged process cannot raise a lowered hard
  // limit again. 512 bytes is well below the record, whose trace alone has 4096.
  small.rlim_cur = 512;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto written = write_pending_record(record, 88);
  // Restored before the first check, because the limit applies to all files this process writes, a
  // test report included.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, saved_signal);

  EXPECT_FALSE(written);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(pending())) left.push_back(entry.path().filename().string());
  EXPECT_TRUE(left.empty()) << "left behind: " << left.front();

  // Without the limit the same record is written whole under its name.
  const auto again = write_pending_record(record, 88);
  ASSERT_TRUE(again);
  EXPECT_EQ(read_text(*again), to_json(record));
  EXPECT_EQ(drained_names(), std::vector<std::string>{"cr-rust-6-88_88.json"});
}

TEST_F(PendingFilesTest, TextThatIsNotUtf8FailsTheWholeDrain) {
  // Unlike broken JSON, bytes that are not UTF-8 make the drain fail as a whole, so this good
  // record is not returned either. The error names the file at fault.
  put("good.json", record_json("cr-rust-1-1"));
  put("bad.json", "{\"id\":\"\xff\"}");
  auto rows = drain_pending_records();
  ASSERT_FALSE(rows.ok());
  EXPECT_NE(rows.error().find("bad.json"), std::string::npos) << rows.error();
  EXPECT_NE(rows.error().find("UTF-8"), std::string::npos) << rows.error();
}

TEST_F(PendingFilesTest, AcknowledgeDeletesOnlyPendingJsonFiles) {
  put("a.json", record_json("cr-rust-1-1"));
  put("b.txt", "x");
  put("c.json", record_json("cr-rust-2-1"));
  const fs::path decoy = home_.path() / ".scrivane" / "etc" / "a.json";
  fs::create_directories(decoy.parent_path());
  write_text(decoy, "keep");
  const fs::path outside = home_.path() / "outside.json";
  write_text(outside, "keep");
  fs::create_symlink(outside, pending() / "link.json");
  fs::create_directories(pending() / "folder.json");

  // What counts is the last part of a name. "../etc/a.json" deletes a.json in the pending folder
  // and not the decoy; "c.json/.." ends in ".." and deletes nothing. Links, folders and names
  // without a last part are passed over, and the call still succeeds.
  ASSERT_TRUE(
      acknowledge_pending_files({"../etc/a.json", "b.txt", "c.json/..", "link.json", "folder.json", "/", ""}).ok());
  EXPECT_FALSE(fs::exists(pending() / "a.json"));
  EXPECT_TRUE(fs::exists(decoy));
  EXPECT_TRUE(fs::exists(pending() / "b.txt"));
  EXPECT_TRUE(fs::exists(pending() / "c.json"));
  EXPECT_TRUE(fs::exists(fs::symlink_status(pending() / "link.json")));
  EXPECT_EQ(read_text(outside), "keep");
  EXPECT_TRUE(fs::is_directory(pending() / "folder.json"));
}

TEST_F(PendingFilesTest, CommandsAnswerThroughTheBridge) {
  ipc::Dispatcher dispatcher;
  register_crash_commands(dispatcher);
  // The drain answers from a worker thread: wait for the reply.
  const auto call = [&](const std::string& request) {
    // Shared with the callback so that a reply arriving after the timeout still finds a live
    // promise. On timeout the text "no reply" fails the caller's check instead of hanging the run.
    auto answered = std::make_shared<std::promise<std::string>>();
    auto reply = answered->get_future();
    dispatcher.dispatch(request, [answered](std::string text) { answered->set_value(std::move(text)); });
    if (reply.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return std::string("no reply");
    return reply.get();
  };
  EXPECT_EQ(call(R"({"id":1,"op":"crash_drain_pending_rust_reports"})"), R"({"id":1,"ok":true,"value":[]})");
  put("x.json", record_json("cr-rust-4-2"));
  // The file name is put in front of the record's own members; it is what the acknowledgement
  // below sends back.
  const std::string drained = call(R"({"id":2,"op":"crash_drain_pending_rust_reports","args":{}})");
  EXPECT_TRUE(drained.starts_with(R"({"id":2,"ok":true,"value":[{"fileName":"x.json","id":"cr-rust-4-2",)")) << drained;
  EXPECT_EQ(call(R"({"id":3,"op":"crash_ack_pending_rust_files","args":{"fileNames":["x.json"]}})"),
            R"({"id":3,"ok":true,"value":null})");
  EXPECT_FALSE(fs::exists(pending() / "x.json"));
  const auto refused =
      nlohmann::json::parse(call(R"({"id":4,"op":"crash_ack_pending_rust_files","args":{"fileNames":[1]}})"));
  EXPECT_EQ(refused["ok"], false);
}

// Out of line and named, so that a report can be seen to name them.
[[gnu::noinline]] void refuse_the_filing() {
  throw std::runtime_error("cannot read /home/alice/x for bob@example.com");
}

[[gnu::noinline]] void refuse_without_text() {
  // An int has no text to quote, so the record falls back to a fixed phrase after the op name.
  throw 7;
}

// A boundary catches an exception after its stack has unwound; the record
// still names the function that threw, not the boundary that caught.
TEST_F(PendingFilesTest, ExceptionAtABoundaryIsRecordedWhereItWasThrown) {
  struct Case {
    const char* boundary;
    std::function<void()> fail_at_boundary;
    const char* message;
    const char* thrower;
  };
  // Runs a command whose handler throws. The dispatcher passes the exception to the observer,
  // which writes the record, and answers the request with an error. `reply` can be a plain local
  // because this op answers before dispatch() returns.
  const auto dispatch_failing_op = [](void (*thrower)()) {
    ipc::Dispatcher dispatcher;
    dispatcher.set_exception_observer(record_escaped_exception);
    dispatcher.add_sync("throws", {}, [thrower](const ipc::Json&) -> Result<ipc::Json> {
      thrower();
      return ipc::Json(nullptr);
    });
    std::string reply;
    dispatcher.dispatch(R"({"id":1,"op":"throws"})", [&](std::string text) { reply = std::move(text); });
    EXPECT_EQ(nlohmann::json::parse(reply)["ok"], false) << "the exception is answered as an error";
  };
  const Case cases[] = {
      {"a command", [&] { dispatch_failing_op(refuse_the_filing); },
       "throws: cannot read /home/<redacted>/x for <redacted-email>",
       "scrivane::crash_capture_test::(anonymous namespace)::refuse_the_filing()"},
      {"a command throwing no text", [&] { dispatch_failing_op(refuse_without_text); },
       "throws: non-string panic payload",
       "scrivane::crash_capture_test::(anonymous namespace)::refuse_without_text()"},
      {"the SQL worker",
       [] {
         TempDir config;
         sql::Bridge bridge(config.path(), {});
         bridge.select("sqlite:x.db", "SELECT 1", ipc::Json::array(), [](Result<ipc::Json>) { refuse_the_filing(); });
       },  // the bridge's destructor waits for the worker to finish the job
       "scrivane::sql::Bridge reply: cannot read /home/<redacted>/x for <redacted-email>",
       "scrivane::crash_capture_test::(anonymous namespace)::refuse_the_filing()"},
  };
  for (const Case& c : cases) {
    // Each case starts without records, or the count of one below would include the record of the
    // case before.
    fs::remove_all(pending());
    c.fail_at_boundary();
    auto rows = drain_pending_records();
    ASSERT_TRUE(rows.ok()) << c.boundary;
    ASSERT_EQ(rows.value().size(), 1u) << c.boundary;
    const SerializedCrashPending& record = rows.value()[0].record;
    EXPECT_EQ(record.scrubbed_message, c.message) << c.boundary;
    EXPECT_TRUE(record.code_path.starts_with(c.thrower)) << c.boundary << ": " << record.code_path;
    // The location is the throw's; its line and column numbers are scrubbed
    // like any number.
    const std::string& trace = record.scrubbed_stack_trace;
    const size_t at = trace.find(" | panic at ");
    ASSERT_NE(at, std::string::npos) << c.boundary;
    const std::string location = trace.substr(at, trace.find('\n', at) - at);
    EXPECT_TRUE(location.ends_with("/crash_capture_test.cpp:<redacted-number>:<redacted-number>"))
        << c.boundary << ": " << location;
    EXPECT_EQ(record.scrubbed_stack_trace.find("alice"), std::string::npos) << c.boundary;
  }
}

// Runs `failure` in a child process that installed the crash hook over a
// handler of the test's own, and answers the child's exit status.
template <typename Failure>
int run_failing_child(Failure failure) {
  // fork() returns 0 in the child. The failure should end that process by itself; if it returns,
  // exit status 0 tells the parent so.
  const pid_t child = fork();
  if (child == 0) {
    failure();
    // _exit skips the exit handlers and the buffered output inherited from the test process, which
    // would otherwise run or print a second time.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// Differs from 0, the status of a child whose failure did not end it.
constexpr int kPreviousHandlerRan = 42;

void previous_signal_handler(int) {
  _exit(kPreviousHandlerRan);
}

[[noreturn]] void previous_terminate_handler() {
  _exit(kPreviousHandlerRan);
}

TEST_F(PendingFilesTest, FatalFailuresAreRecordedThenHandedOn) {
  struct Case {
    const char* name;
    void (*fail)();
    const char* message;
  };
  const Case cases[] = {
      {"invalid write",
       [] {
         // An address the optimiser cannot see: a constant one makes an optimised
         // build reject the write as out of bounds. At run time it faults alike.
         static volatile uintptr_t unmapped_address = 16;
         *reinterpret_cast<volatile int*>(unmapped_address) = 1;
       },
       "fatal signal SIGSEGV"},
      {"abort", [] { std::abort(); }, "fatal signal SIGABRT"},
      {"exception escaping a thread",
       [] { std::thread([] { throw std::runtime_error("gave up on {caseId} at 602-555-1234"); }).join(); },
       "gave up on <redacted> at <redacted-phone>"},
  };
  for (const Case& c : cases) {
    fs::remove_all(pending());
    const int status = run_failing_child([&] {
      // Set before the hook is installed, because the hook hands on to the handlers it finds then.
      // This all happens in the child, so the test process keeps its own handlers.
      signal(SIGSEGV, previous_signal_handler);
      signal(SIGABRT, previous_signal_handler);
      std::set_terminate(previous_terminate_handler);
      install_crash_hook();
      c.fail();
    });
    // A child killed by the signal itself would fail here: the previous handler has to end it
    // through _exit.
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), kPreviousHandlerRan) << c.name << ": the previous handler runs after the record";

    auto rows = drain_pending_records();
    ASSERT_TRUE(rows.ok()) << c.name;
    ASSERT_EQ(rows.value().size(), 1u) << c.name << ": one record, no second one for the abort that follows";
    const SerializedCrashPending& record = rows.value()[0].record;
    EXPECT_EQ(record.scrubbed_message, c.message) << c.name;
    // The parent never learns which number the child used, so it is read back from the end of the
    // id: for cr-rust-1700000000123-4242 it is 4242.
    EXPECT_EQ(rows.value()[0].file_name,
              pending_file_name(record.id, std::stol(record.id.substr(record.id.rfind('-') + 1))));
    // The failing lambdas are compiled inside this test's body, and GoogleTest puts the test's
    // name into its class name. A label that contains it shows that the trace reaches the code
    // that failed.
    EXPECT_NE(record.code_path.find("FatalFailuresAreRecordedThenHandedOn"), std::string::npos)
        << c.name << ": " << record.code_path;
    // The hook runs on top of the failing frames; its own functions must not take up the limited
    // number of labels.
    EXPECT_EQ(record.code_path.find("scrivane::crash::"), std::string::npos) << record.code_path;
  }
}

}  // namespace
}  // namespace scrivane::crash_capture_test
