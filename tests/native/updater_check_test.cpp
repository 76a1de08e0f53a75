// What "updater:check" tells the page about an offered update: besides the
// offer itself, whether this copy could install it, so the page can say so
// before offering an update that "Download and install" would refuse.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/ipc/dispatcher.h"
#include "test_support.h"
#include "updater/manifest.h"
#include "updater/updater.h"

namespace scrivane::updater {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::TempDir;
using testing::write_text;

std::string base64(const std::string& bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);
  return text;
}

// The build setting's form: base64 of a two-line minisign public-key file.
std::string public_key_setting() {
  return base64("untrusted comment: minisign public key 0000000000000000\n" +
                base64("Ed" + std::string(8, 'k') + std::string(32, 'p')) + "\n");
}

std::string manifest_text(std::uint16_t port) {
  const std::string signature = "untrusted comment: signature from minisign secret key\n" +
                                base64("ED" + std::string(8, 'k') + std::string(64, 's')) +
                                "\ntrusted comment: scrivane 1.2.0\n" + base64(std::string(64, 'g')) + "\n";
  return Json{{"version", "1.2.0"},
              {"notes", "Fixes the petition header."},
              {"platforms",
               {{std::string(platform_key()),
                 {{"url", "http://127.0.0.1:" + std::to_string(port) + "/scrivane.tar.gz"},
                  {"signature", base64(signature)},
                  {"size", 12345}}}}}}
      .dump();
}

// A release host on the loopback address that answers every request with
// the manifest, until it goes away. A held host is a slow channel: it keeps
// each request waiting, unanswered, until release().
class ManifestHost {
 public:
  enum class Pace { Prompt, Held };

  explicit ManifestHost(Pace pace = Pace::Prompt) : released_(pace == Pace::Prompt) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // A deep backlog, so that many clients connecting at once all get in.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 512) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("the test's release host could not listen");
    port_ = ntohs(address.sin_port);
    server_ = std::thread([this] { serve(); });
  }
  ~ManifestHost() {
    closing_ = true;
    server_.join();
    close(listener_);
  }
  ManifestHost(const ManifestHost&) = delete;
  ManifestHost& operator=(const ManifestHost&) = delete;

  std::string manifest_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/latest.json"; }

  // Answers the requests held so far and every later one at once.
  void release() { released_ = true; }

  // How many requests have arrived, answered or not.
  int requests() const { return requests_; }

  // Waits until `count` requests have arrived; false when they do not soon.
  bool wait_for_requests(int count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (requests_ < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  void serve() {
    const std::string body = manifest_text(port_);
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    std::vector<int> waiting;
    while (!closing_) {
      pollfd incoming{listener_, POLLIN, 0};
      if (poll(&incoming, 1, 10) == 1) {
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
          read_request(connection);
          ++requests_;
          waiting.push_back(connection);
        }
      }
      if (!released_) continue;
      for (const int connection : waiting) {
        (void)write(connection, reply.data(), reply.size());
        close(connection);
      }
      waiting.clear();
    }
    for (const int connection : waiting) close(connection);
  }

  static void read_request(int connection) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = read(connection, buffer, sizeof buffer);
      if (got <= 0) return;
      request.append(buffer, static_cast<size_t>(got));
    }
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic_bool released_;
  std::atomic_bool closing_{false};
  std::atomic_int requests_{0};
  std::thread server_;
};

Json check(Updater& updater) {
  ipc::Dispatcher dispatcher;
  register_updater_ops(dispatcher, updater, [](const std::string&, const Json&) {});
  auto done = std::make_shared<std::promise<std::string>>();
  auto reply = done->get_future();
  dispatcher.dispatch(R"({"id":1,"op":"updater:check","args":{"timeoutMs":10000}})",
                      [done](std::string text) { done->set_value(std::move(text)); });
  return Json::parse(reply.get());
}

TEST(UpdaterCheck, TellsThePageWhetherThisCopyCanInstallTheOffer) {
  ManifestHost host;
  TempDir temp;
  // A per-user installation, as `make install-user` lays it out.
  const fs::path installed = temp.path() / "Scrivane";
  fs::create_directories(installed);
  write_text(installed / "scrivane-install.json", R"({"product":"Scrivane","version":"1.0.3"})");
  // A build tree: no marker beside the executable.
  const fs::path build_tree = temp.path() / "build";
  fs::create_directories(build_tree);

  struct Case {
    const char* name;
    std::string public_key;
    fs::path binary;
    Json blocker;
  };
  const Case cases[] = {
      {"no key built in", "", installed / "scrivane", "no_signing_key"},
      {"a key that does not parse", "bm90IGEga2V5", installed / "scrivane", "unusable_signing_key"},
      {"run from a build tree", public_key_setting(), build_tree / "scrivane", "not_per_user_installation"},
      {"a per-user installation with a key", public_key_setting(), installed / "scrivane", nullptr},
  };
  for (const Case& c : cases) {
    Updater updater(UpdaterConfig{host.manifest_url(), c.public_key, Transport::HttpsOrLoopback}, "1.0.3", c.binary);
    const Json reply = check(updater);
    ASSERT_EQ(reply["ok"], true) << c.name << ": " << reply.dump();
    const Json& offer = reply["value"];
    // The offer itself keeps its members.
    EXPECT_EQ(offer["version"], "1.2.0") << c.name;
    EXPECT_EQ(offer["body"], "Fixes the petition header.") << c.name;
    EXPECT_EQ(offer["currentVersion"], "1.0.3") << c.name;
    ASSERT_TRUE(offer.contains("installBlocker")) << c.name << ": " << offer.dump();
    EXPECT_EQ(offer["installBlocker"], c.blocker) << c.name;
  }
}

// Checks, installs and closing while the channel is slow. Each check used to
// start a thread of its own, so a page asking again and again while the
// channel was slow piled up threads, requests and time spent closing.

constexpr int kManyChecks = 200;
constexpr const char* kBusy = "An update check or installation is already running.";
constexpr const char* kClosing = "The update was stopped because Scrivane is closing.";

std::size_t thread_count() {
  const fs::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// The reply envelopes of requests, as they arrive from whichever thread.
class Replies {
 public:
  std::function<void(std::string)> sink() {
    return [this](std::string text) {
      std::lock_guard guard(lock_);
      envelopes_.push_back(Json::parse(text));
      arrived_.notify_all();
    };
  }

  // Waits until `count` replies have arrived; false when they do not in `limit`.
  bool wait_for(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(lock_);
    return arrived_.wait_for(lock, limit, [&] { return envelopes_.size() >= count; });
  }

  std::vector<Json> envelopes() {
    std::lock_guard guard(lock_);
    return envelopes_;
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<Json> envelopes_;
};

// An updater that could install what the channel offers, with both ops
// registered on a dispatcher of its own.
struct UpdaterOnPage {
  explicit UpdaterOnPage(const ManifestHost& host) {
    fs::create_directories(installed);
    write_text(installed / "scrivane-install.json", R"({"product":"Scrivane","version":"1.0.3"})");
    updater.emplace(UpdaterConfig{host.manifest_url(), public_key_setting(), Transport::HttpsOrLoopback}, "1.0.3",
                    installed / "scrivane");
    register_updater_ops(dispatcher, *updater, [](const std::string&, const Json&) {});
  }

  void send(const std::string& op, Replies& replies) {
    const Json args = op == kCheckOp ? Json{{"timeoutMs", 60'000}} : Json::object();
    dispatcher.dispatch(Json{{"id", ++last_id}, {"op", op}, {"args", args}}.dump(), replies.sink());
  }

  TempDir temp;
  const fs::path installed = temp.path() / "Scrivane";
  std::optional<Updater> updater;
  ipc::Dispatcher dispatcher;
  int last_id = 0;
};

TEST(UpdaterOneAtATime, ChecksAskedDuringACheckShareItsAnswerAndItsThread) {
  ManifestHost host(ManifestHost::Pace::Held);
  Replies replies;
  const std::size_t threads_before = thread_count();
  {
    UpdaterOnPage page(host);
    std::size_t most_threads = 0;
    for (int i = 0; i < kManyChecks; ++i) {
      page.send(kCheckOp, replies);
      most_threads = std::max(most_threads, thread_count());
    }
    ASSERT_TRUE(host.wait_for_requests(1));
    for (int i = 0; i < 20; ++i) {
      most_threads = std::max(most_threads, thread_count());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_LE(most_threads, threads_before + 2) << "threads while " << kManyChecks << " checks waited";
    EXPECT_TRUE(replies.envelopes().empty()) << "answered before the channel did";

    host.release();
    ASSERT_TRUE(replies.wait_for(kManyChecks)) << replies.envelopes().size() << " of " << kManyChecks << " answered";
    const std::vector<Json> answers = replies.envelopes();
    ASSERT_EQ(answers.front()["ok"], true) << answers.front().dump();
    EXPECT_EQ(answers.front()["value"]["version"], "1.2.0");
    for (const Json& answer : answers) {
      EXPECT_EQ(answer["ok"], answers.front()["ok"]) << answer.dump();
      EXPECT_EQ(answer["value"], answers.front()["value"]) << answer.dump();
    }
    EXPECT_EQ(host.requests(), 1) << "the channel was asked once per check";

    // The shared check is over: the next one asks the channel again.
    page.send(kCheckOp, replies);
    ASSERT_TRUE(replies.wait_for(kManyChecks + 1));
    EXPECT_EQ(replies.envelopes().back()["ok"], true) << replies.envelopes().back().dump();
    EXPECT_EQ(host.requests(), 2);
  }
  EXPECT_LE(thread_count(), threads_before) << "a worker outlived the updater";
}

// Whatever runs first, the second request is refused while the first waits
// for the channel, and accepted once the first is over.
TEST(UpdaterOneAtATime, RefusesAnyOtherWorkWhileACheckOrInstallRuns) {
  const std::pair<const char*, const char*> overlaps[] = {
      {kCheckOp, kDownloadAndInstallOp},
      {kDownloadAndInstallOp, kCheckOp},
      {kDownloadAndInstallOp, kDownloadAndInstallOp},
  };
  for (const auto& [first, second] : overlaps) {
    SCOPED_TRACE(std::string(first) + " then " + second);
    ManifestHost host(ManifestHost::Pace::Held);
    Replies first_replies;
    Replies second_replies;
    UpdaterOnPage page(host);
    page.send(first, first_replies);
    ASSERT_TRUE(host.wait_for_requests(1));

    page.send(second, second_replies);
    ASSERT_TRUE(second_replies.wait_for(1, std::chrono::seconds(5))) << "the second request waited for the channel";
    const Json refused = second_replies.envelopes().front();
    EXPECT_EQ(refused["ok"], false) << refused.dump();
    EXPECT_EQ(refused["error"], kBusy) << refused.dump();
    EXPECT_TRUE(first_replies.envelopes().empty()) << first_replies.envelopes().front().dump();

    host.release();
    ASSERT_TRUE(first_replies.wait_for(1));
    page.send(second, second_replies);
    ASSERT_TRUE(second_replies.wait_for(2));
    EXPECT_NE(second_replies.envelopes().back().value("error", ""), kBusy) << "refused after the first was over";
  }
}

TEST(UpdaterOneAtATime, ClosingStopsTheCheckUnderWayPromptly) {
  ManifestHost host(ManifestHost::Pace::Held);  // never answers
  Replies replies;
  auto page = std::make_unique<UpdaterOnPage>(host);
  for (int i = 0; i < kManyChecks; ++i) page->send(kCheckOp, replies);
  ASSERT_TRUE(host.wait_for_requests(1));

  const auto closing = std::chrono::steady_clock::now();
  page.reset();
  const auto closed_after = std::chrono::steady_clock::now() - closing;
  // The transfer notices the cancel within about a second.
  EXPECT_LT(closed_after, std::chrono::seconds(4))
      << std::chrono::duration_cast<std::chrono::milliseconds>(closed_after).count() << " ms";

  // Every waiting check was answered before the updater went.
  const std::vector<Json> answers = replies.envelopes();
  ASSERT_EQ(answers.size(), static_cast<std::size_t>(kManyChecks));
  for (const Json& answer : answers) EXPECT_EQ(answer.value("error", ""), kClosing) << answer.dump();
}

}  // namespace
}  // namespace scrivane::updater
