// One Scrivane per configuration folder. Two processes on the same database
// and web storage would each cache and overwrite what the other writes, so a
// second start stops before it opens anything.
//
// The lock is flock(2) on `scrivane.lock` in the folder, held through one
// descriptor for the life of the process. The kernel releases it when the
// process ends in any way (a crash included), so a stale file never blocks a
// start; the file itself stays. The descriptor is close-on-exec, and a
// restart releases the lock before it replaces the process.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "common/result.h"

namespace scrivane {

inline constexpr const char* kInstanceLockFileName = "scrivane.lock";

class InstanceLock {
 public:
  // Takes the lock of `config_dir` (which must exist). While another process
  // holds it, retries until `patience` has passed, so that a start right
  // after a close waits for the closing process to finish, then fails with
  // already_running_message(config_dir). Other failures name the file.
  static Result<InstanceLock> acquire(const std::filesystem::path& config_dir, std::chrono::milliseconds patience);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();  // releases the lock

 private:
  explicit InstanceLock(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

std::string already_running_message(const std::filesystem::path& config_dir);

}  // namespace scrivane
