// The pending crash folder as someone other than the crash hook may have left
// it, and the two commands over it as the page calls them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "crash_reporter/crash_commands.h"
#include "crash_reporter/pending_files.h"
#include "pending_record_fixture.h"
#include "test_support.h"

namespace scrivane::crash_pending_files_test {
namespace {

namespace fs = std::filesystem;
using namespace scrivane::crash;
using namespace std::chrono_literals;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Far beyond what a drain of a handful of files takes, even under the
// sanitizers; reached only when the drain blocks.
constexpr auto kPrompt = 20s;

// Runs `work` on a thread of its own and answers its result, or nothing when
// it is not done in time. A drain that hangs then fails the test instead of
// hanging it: its thread is left behind (std::async's future would wait for
// it), holding only its own copies.
template <typename T>
std::optional<T> within(std::chrono::seconds limit, std::function<T()> work) {
  auto done = std::make_shared<std::promise<T>>();
  std::future<T> result = done->get_future();
  std::thread([done, work = std::move(work)] { done->set_value(work()); }).detach();
  if (result.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return result.get();
}

// A socket file at `path`, left behind once the descriptor is closed.
bool make_socket_file(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof(address.sun_path)) {
    ::close(fd);
    return false;
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return bound;
}

// A home folder of the test's own, so no record reaches the real one.
class PendingFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(pending()); }
  fs::path pending() const { return home_.pending(); }
  void put(const std::string& name, const std::string& text) { write_text(pending() / name, text); }
  static std::string record_json(const std::string& id, std::optional<size_t> size = std::nullopt) {
    return testing::pending_record_json(id, size);
  }
  // The drained file names, sorted; nothing when the drain failed or did
  // not end in time.
  static std::optional<std::vector<std::string>> drained_names() {
    auto rows = within<Result<std::vector<PendingRow>>>(kPrompt, [] { return drain_pending_records(); });
    if (!rows) {
      ADD_FAILURE() << "the drain did not end";
      return std::nullopt;
    }
    if (!rows->ok()) {
      ADD_FAILURE() << "the drain failed: " << rows->error();
      return std::nullopt;
    }
    std::vector<std::string> names;
    for (const PendingRow& row : rows->value()) names.push_back(row.file_name);
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempHome home_;
};

TEST_F(PendingFolderTest, EntriesThatAreNotSmallRegularFilesAreSkippedAndLeftInPlace) {
  // Outside the folder and a usable record: a link must not carry it in.
  const fs::path outside = home_.path() / "outside.json";
  write_text(outside, record_json("cr-rust-outside-1"));
  struct Case {
    const char* name;  // of the entry, in the pending folder
    std::function<bool(const fs::path&)> make;
  };
  const Case cases[] = {
      {"f.json", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0600) == 0; }},
      {"z.json",
       [](const fs::path& at) {
         fs::create_symlink("/dev/zero", at);
         return true;
       }},
      {"outside.json",
       [&outside](const fs::path& at) {
         fs::create_symlink(outside, at);
         return true;
       }},
      {"gone.json",
       [](const fs::path& at) {
         fs::create_symlink(at.parent_path() / "nowhere", at);
         return true;
       }},
      {"big.json",
       [](const fs::path& at) {
         write_text(at, record_json("cr-rust-big-1", 2 * 1024 * 1024));
         return true;
       }},
      {"x.json", [](const fs::path& at) { return fs::create_directory(at); }},
      {"s.json", make_socket_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(pending());
    fs::create_directories(pending());
    put("good.json", record_json("cr-rust-1-1"));
    const fs::path entry = pending() / c.name;
    ASSERT_TRUE(c.make(entry));
    EXPECT_EQ(drained_names(), std::vector<std::string>{"good.json"});
    EXPECT_TRUE(fs::exists(fs::symlink_status(entry))) << "the drain removes nothing";
  }
  EXPECT_EQ(read_text(outside), record_json("cr-rust-outside-1"));
}

TEST_F(PendingFolderTest, FileOfExactlyTheSizeCapIsReadAndOneByteMoreIsNot) {
  put("at-cap.json", record_json("cr-rust-1-1", kMaxPendingFileBytes));
  put("over-cap.json", record_json("cr-rust-2-1", kMaxPendingFileBytes + 1));
  ASSERT_EQ(fs::file_size(pending() / "at-cap.json"), kMaxPendingFileBytes);
  ASSERT_EQ(fs::file_size(pending() / "over-cap.json"), kMaxPendingFileBytes + 1);
  EXPECT_EQ(drained_names(), std::vector<std::string>{"at-cap.json"});
  EXPECT_TRUE(fs::exists(pending() / "over-cap.json"));
}

// Replies of the drain arrive on the worker; each call waits for its own.
class CommandsTest : public PendingFolderTest {
 protected:
  struct Answer {
    nlohmann::json reply;
    std::thread::id thread;
  };
  std::optional<Answer> call(const ipc::Dispatcher& dispatcher, const std::string& request) {
    auto answered = std::make_shared<std::promise<Answer>>();
    auto answer = answered->get_future();
    dispatcher.dispatch(request, [answered](std::string text) {
      answered->set_value({nlohmann::json::parse(text), std::this_thread::get_id()});
    });
    if (answer.wait_for(kPrompt) != std::future_status::ready) {
      ADD_FAILURE() << "no reply to " << request;
      return std::nullopt;
    }
    return answer.get();
  }
  static std::string acknowledge_request(const std::vector<std::string>& names) {
    return nlohmann::json{{"id", 1}, {"op", "crash_ack_pending_rust_files"}, {"args", {{"fileNames", names}}}}.dump();
  }
};

TEST_F(CommandsTest, DrainAnswersFromAnotherThreadThanTheCallers) {
  put("a.json", record_json("cr-rust-1-1"));
  ipc::Dispatcher dispatcher;
  register_crash_commands(dispatcher);
  for (int round = 0; round < 2; ++round) {
    const auto answer = call(dispatcher, R"({"id":7,"op":"crash_drain_pending_rust_reports"})");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->reply["ok"], true) << answer->reply.dump();
    EXPECT_EQ(answer->reply["value"][0]["fileName"], "a.json");
    EXPECT_NE(answer->thread, std::this_thread::get_id());
  }
}

TEST_F(CommandsTest, DrainsAskedForAreAnsweredBeforeTheDispatcherIsGone) {
  put("a.json", record_json("cr-rust-1-1"));
  std::vector<std::string> replies;  // written by the worker, read after it was joined
  {
    ipc::Dispatcher dispatcher;
    register_crash_commands(dispatcher);
    for (int id = 1; id <= 3; ++id) {
      const std::string request = R"({"op":"crash_drain_pending_rust_reports","id":)" + std::to_string(id) + "}";
      dispatcher.dispatch(request, [&replies](std::string text) { replies.push_back(std::move(text)); });
    }
  }
  ASSERT_EQ(replies.size(), 3u);
  for (size_t i = 0; i < replies.size(); ++i) {
    const auto reply = nlohmann::json::parse(replies[i]);
    EXPECT_EQ(reply["id"], i + 1) << "in the order asked";
    EXPECT_EQ(reply["value"][0]["fileName"], "a.json") << replies[i];
  }
}

TEST_F(PendingFolderTest, DrainReportsAtMostTheCapAndTheRestLater) {
  for (size_t i = 0; i <= kMaxPendingFiles; ++i) put(std::to_string(i) + ".json", record_json("cr-rust-1-1"));
  const auto first = drained_names();
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), kMaxPendingFiles);
  for (const std::string& name : *first) fs::remove(pending() / name);
  EXPECT_EQ(drained_names().value_or(std::vector<std::string>{}).size(), 1u) << "the one left over comes next";
}

// Records of the largest size: one drain reads at most its byte budget.
TEST_F(PendingFolderTest, DrainReadsAtMostItsByteBudgetAndTheRestLater) {
  constexpr size_t kFiles = kMaxDrainBytes / kMaxPendingFileBytes + 4;
  for (size_t i = 0; i < kFiles; ++i)
    put(std::to_string(i) + ".json", record_json("cr-rust-1-1", kMaxPendingFileBytes));
  const auto first = drained_names();
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), kMaxDrainBytes / kMaxPendingFileBytes);
  for (const std::string& name : *first) fs::remove(pending() / name);
  EXPECT_EQ(drained_names().value_or(std::vector<std::string>{}).size(), 4u) << "the rest come next";
}

// The drain hands out at most the cap, so an acknowledgement of more names
// than that is not one the page makes: it is refused before any file goes.
TEST_F(CommandsTest, AcknowledgementOfMoreNamesThanTheCapIsRefusedWhole) {
  put("a.json", record_json("cr-rust-1-1"));
  ipc::Dispatcher dispatcher;
  register_crash_commands(dispatcher);
  std::vector<std::string> names(kMaxPendingFiles, "other.json");
  names.front() = "a.json";

  names.push_back("other.json");
  const auto refused = call(dispatcher, acknowledge_request(names));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->reply["ok"], false);
  EXPECT_EQ(refused->reply["error"], "Too many file names to acknowledge (at most 10000).");
  EXPECT_TRUE(fs::exists(pending() / "a.json")) << "nothing is deleted";

  names.pop_back();
  const auto accepted = call(dispatcher, acknowledge_request(names));
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->reply["ok"], true) << accepted->reply.dump();
  EXPECT_FALSE(fs::exists(pending() / "a.json"));
}

}  // namespace
}  // namespace scrivane::crash_pending_files_test
