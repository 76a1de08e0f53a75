// The desktop shell's toolkit-free parts: reading dialog:save's arguments,
// page origins, and the hand-over of replies to the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/compositing.h"
#include "shell/gtk/main_thread_queue.h"
#include "shell/gtk/page_origin.h"
#include "shell/ipc/dispatcher.h"
#include "shell/service_ops.h"

namespace scrivane::shell {
namespace {

using ipc::Json;

TEST(CompositingTest, OffOnlyOnSoftwareOpenGLUnlessTheEnvironmentChooses) {
  struct Case {
    const char* setting;
    std::optional<std::string> renderer;
    bool off;
  };
  const Case cases[] = {
      {nullptr, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {nullptr, "softpipe", true},
      {nullptr, "Google SwiftShader", true},
      {nullptr, "Software Rasterizer", true},
      {nullptr, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {nullptr, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
      {nullptr, std::nullopt, false},
      {"", "llvmpipe", true},
      {"auto", "NVIDIA GeForce GTX 1050/PCIe/SSE2", false},
      {"on", "llvmpipe (LLVM 15.0.6, 256 bits)", false},
      {"off", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true},
      {"off", std::nullopt, true},
      {"OFF", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
  };
  for (const Case& c : cases) {
    const std::string label =
        std::string(c.setting == nullptr ? "(unset)" : c.setting) + " / " + c.renderer.value_or("(no OpenGL)");
    EXPECT_EQ(compositing_off(compositing_choice(c.setting), c.renderer), c.off) << label;
  }
}

TEST(SaveDialogOptionsTest, ReadsWhatThePageSendsWithoutThrowing) {
  struct Case {
    const char* args;
    std::string suggested;
    std::vector<std::string> filter_names;
  };
  const Case cases[] = {
      {R"({})", "", {}},
      {R"({"defaultPath":null,"filters":null})", "", {}},
      {R"({"defaultPath":"/home/a/Case export.db"})", "/home/a/Case export.db", {}},
      {R"({"filters":[{"name":"Database","extensions":["db","sqlite"]},{"extensions":["txt"]}]})",
       "",
       {"Database", "Files"}},
      {R"({"filters":[{"name":null,"extensions":null}]})", "", {"Files"}},
  };
  for (const Case& c : cases) {
    const auto options = read_save_dialog_options(Json::parse(c.args));
    ASSERT_TRUE(options.ok()) << c.args << ": " << options.error();
    EXPECT_EQ(options.value().suggested, c.suggested) << c.args;
    std::vector<std::string> names;
    for (const FileFilter& filter : options.value().filters) names.push_back(filter.name);
    EXPECT_EQ(names, c.filter_names) << c.args;
  }
  const auto full = read_save_dialog_options(Json::parse(R"({"filters":[{"name":"Database","extensions":["db"]}]})"));
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full.value().filters.at(0).extensions, std::vector<std::string>{"db"});
}

TEST(SaveDialogOptionsTest, RefusesFiltersOfTheWrongShape) {
  for (const char* args :
       {R"({"filters":[1]})", R"({"filters":["db"]})", R"({"filters":[{"name":7}]})",
        R"({"filters":[{"name":"A","extensions":"db"}]})", R"({"filters":[{"name":"A","extensions":[null]}]})",
        R"({"filters":[{"name":"A","extensions":[["db"]]}]})", R"({"filters":{"name":"A"}})", R"({"defaultPath":5})"}) {
    const auto options = read_save_dialog_options(Json::parse(args));
    ASSERT_FALSE(options.ok()) << args;
    EXPECT_NE(options.error().find("for command `dialog:save`"), std::string::npos) << options.error();
  }
}

TEST(SaveDialogAnswerTest, AnswersTheChosenPathOnlyWhenItCanTravelUnchanged) {
  EXPECT_TRUE(save_dialog_answer(nullptr).value().is_null());
  EXPECT_EQ(save_dialog_answer("/home/ana/Copias/año 2026.db").value(), "/home/ana/Copias/año 2026.db");
  // Latin-1 bytes from an old disk: sent on as U+FFFD they would name another file.
  for (const char* chosen : {"/home/ana/a\xf1o.db", "/home/ana/\xc3", "/home/ana/\xed\xa0\x80.db"}) {
    const auto answer = save_dialog_answer(chosen);
    ASSERT_FALSE(answer.ok()) << chosen;
    EXPECT_EQ(answer.error(), kChosenNameNotText);
  }
}

TEST(PageOriginTest, ComparesSchemeHostAndPortExactly) {
  struct Case {
    const char* uri;
    const char* trusted;
    bool same;
  };
  const Case cases[] = {
      {"http://localhost:1420/", "http://localhost:1420", true},
      {"http://localhost:1420/case/new?x=1#top", "http://localhost:1420", true},
      {"HTTP://LOCALHOST:1420/", "http://localhost:1420", true},
      {"http://localhost/", "http://localhost:80", true},
      {"scrivane://app/", "scrivane://app/", true},
      {"scrivane://app/case/new", "scrivane://app/", true},
      // Addresses that start like the trusted one but are someone else's.
      {"http://localhost:1420.example/", "http://localhost:1420", false},
      {"http://localhost:1420@example.com/", "http://localhost:1420", false},
      {"http://localhost:14200/", "http://localhost:1420", false},
      {"https://localhost:1420/", "http://localhost:1420", false},
      {"http://localhost.example:1420/", "http://localhost:1420", false},
      {"scrivane://app.example/", "scrivane://app/", false},
      {"scrivane://apps/", "scrivane://app/", false},
      {"file:///home/a/index.html", "scrivane://app/", false},
      {"about:blank", "scrivane://app/", false},
      {"", "scrivane://app/", false},
      {nullptr, "scrivane://app/", false},
      {"http://localhost:1420/", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(same_origin(c.uri, c.trusted), c.same) << (c.uri ? c.uri : "(null)") << " vs " << c.trusted;
}

// A loop of our own, so the test decides when the "main thread" runs.
class MainThreadQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { queue = MainThreadQueue::create(context); }
  void TearDown() override {
    queue->close();
    queue.reset();
    g_main_context_unref(context);
  }
  void run_pending() {
    while (g_main_context_iteration(context, FALSE)) {
    }
  }

  GMainContext* context = g_main_context_new();
  std::shared_ptr<MainThreadQueue> queue;
};

// The fault this guards against: with no loop running, GLib's own invoke ran
// a reply inline on the SQL worker, against a web view already torn down.
TEST_F(MainThreadQueueTest, NeverRunsATaskOnThePostingThreadEvenWithoutALoop) {
  std::atomic<int> runs = 0;
  std::thread::id ran_on;
  std::thread worker([&] {
    EXPECT_TRUE(queue->post([&] {
      ++runs;
      ran_on = std::this_thread::get_id();
    }));
  });
  worker.join();
  EXPECT_EQ(runs, 0);
  run_pending();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST_F(MainThreadQueueTest, AfterCloseQueuedAndLaterTasksAreDroppedUnrun) {
  auto captured = std::make_shared<int>(0);  // stands for what a reply holds
  int runs = 0;
  std::thread([&] { queue->post([&runs, captured] { ++runs; }); }).join();
  queue->close();
  std::thread([&] { EXPECT_FALSE(queue->post([&runs, captured] { ++runs; })); }).join();
  run_pending();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(captured.use_count(), 1) << "dropped tasks are released, not kept";
}

TEST_F(MainThreadQueueTest, ATaskThatClosesTheQueueStopsTheRest) {
  std::vector<std::string> ran;
  queue->post([&] { ran.push_back("first"); });
  queue->post([&] {
    ran.push_back("closes");
    queue->close();
  });
  queue->post([&] { ran.push_back("after close"); });
  run_pending();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "closes"}));
}

TEST_F(MainThreadQueueTest, TasksRunInTheOrderPostedAcrossRounds) {
  std::vector<int> ran;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 3; ++i) queue->post([&ran, round, i] { ran.push_back(round * 3 + i); });
    run_pending();
  }
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
}  // namespace scrivane::shell
