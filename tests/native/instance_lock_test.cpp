// One Scrivane per configuration folder.
#include "lib/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "test_support.h"

namespace scrivane {
namespace {

using std::chrono::milliseconds;

TEST(InstanceLockTest, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
  testing::TempDir dir;
  std::optional<Result<InstanceLock>> first(InstanceLock::acquire(dir.path(), milliseconds(0)));
  ASSERT_TRUE(first->ok()) << first->error();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / kInstanceLockFileName));

  const auto second = InstanceLock::acquire(dir.path(), milliseconds(0));
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(),
            "Scrivane is already running with this configuration folder (" + dir.path().string() + ").");

  first.reset();
  const auto third = InstanceLock::acquire(dir.path(), milliseconds(0));
  EXPECT_TRUE(third.ok()) << third.error();
}

// What matters in the field: another process holds the lock, and when that
// process ends, however it ends, the lock is free again without cleanup.
TEST(InstanceLockTest, TheLockOfAnotherProcessIsReleasedWhenThatProcessEnds) {
  testing::TempDir dir;
  int locked[2];
  int finish[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(finish), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(locked[0]);
    close(finish[1]);
    auto held = InstanceLock::acquire(dir.path(), milliseconds(0));
    const char state = held.ok() ? 'y' : 'n';
    (void)!write(locked[1], &state, 1);
    char ignored;
    (void)!read(finish[0], &ignored, 1);
    _exit(0);  // no destructors: the kernel alone releases the lock
  }
  close(locked[1]);
  close(finish[0]);
  char state = 0;
  ASSERT_EQ(read(locked[0], &state, 1), 1);
  ASSERT_EQ(state, 'y');

  const auto refused = InstanceLock::acquire(dir.path(), milliseconds(0));
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), already_running_message(dir.path()));

  close(finish[1]);  // the child reads end of file and exits
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(locked[0]);
  const auto granted = InstanceLock::acquire(dir.path(), milliseconds(0));
  EXPECT_TRUE(granted.ok()) << granted.error();
}

TEST(InstanceLockTest, AFolderThatCannotHoldTheLockFileIsReportedByName) {
  testing::TempDir dir;
  const auto missing = dir.path() / "missing";
  const auto result = InstanceLock::acquire(missing, milliseconds(0));
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("Could not open " + (missing / kInstanceLockFileName).string()), std::string::npos)
      << result.error();
}

}  // namespace
}  // namespace scrivane
