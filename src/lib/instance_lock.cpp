/*
 * Holds an exclusive flock on a file in the configuration folder for as long as an InstanceLock
 * lives. The descriptor is its whole state, with -1 for none; moves hand it on and the destructor
 * closes it. The kernel drops the lock when the process ends, so a file left behind does not block
 * the next start.
 */
#include "lib/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

namespace scrivane {
namespace {

// With a patience of 250 ms, tries fall at about 0, 100, 200 and 300 ms, and the last one gives
// up.
constexpr auto kRetryInterval = std::chrono::milliseconds(100);

std::string failure(const std::filesystem::path& file, const char* step, int error) {
  return "Could not " + std::string(step) + " " + file.string() + ": " + std::strerror(error);
}

}  // namespace

std::string already_running_message(const std::filesystem::path& config_dir) {
  return "Scrivane is already running with this configuration folder (" + config_dir.string() + ").";
}

Result<InstanceLock> InstanceLock::acquire(const std::filesystem::path& config_dir,
                                           std::chrono::milliseconds patience) {
  const std::filesystem::path file = config_dir / kInstanceLockFileName;
  // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
  // descriptor and keep the folder locked. O_NOFOLLOW makes a symbolic link in the file's place an
  // error.
  const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) return fail(failure(file, "open", errno));
  InstanceLock lock(descriptor);  // closes the file on every failure below

  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // The lock is tried before the deadline is looked at, so even zero patience gets one try.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return Result<InstanceLock>(std::move(lock));
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return fail(failure(file, "lock", errno));
    if (std::chrono::steady_clock::now() >= deadline) return fail(already_running_message(config_dir));
    std::this_thread::sleep_for(kRetryInterval);
  }
}

// The source is left with -1, so its destructor does not close the lock now held here.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

// Closing the only descriptor of the open file releases the flock.
InstanceLock::~InstanceLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace scrivane
