// The instance lock's channel: how a second start on the same configuration
// folder hands over to the Scrivane that holds the lock, instead of failing.
//
// The holder listens on a Unix socket in the abstract namespace, named after
// the folder and the user, so nothing is left on disk and a crashed holder
// leaves no stale name behind. It answers only processes of its own user
// (the kernel's peer credentials), and only the one request it knows.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "common/result.h"
#include "common/unique_fd.h"

namespace scrivane {

class InstanceChannel {
 public:
  // Starts listening for `config_dir`. `present` runs on the channel's own
  // thread for each accepted request, before the caller is answered.
  static Result<std::unique_ptr<InstanceChannel>> listen(const std::filesystem::path& config_dir,
                                                         std::function<void()> present);
  ~InstanceChannel();  // stops listening; a request under way is finished first
  InstanceChannel(const InstanceChannel&) = delete;
  InstanceChannel& operator=(const InstanceChannel&) = delete;

 private:
  InstanceChannel(UniqueFd socket, UniqueFd stop_read, UniqueFd stop_write, std::function<void()> present);
  void serve();
  void answer(int client);

  UniqueFd socket_;
  UniqueFd stop_read_;
  UniqueFd stop_write_;
  std::function<void()> present_;
  std::thread thread_;
};

// The abstract socket name of `config_dir`'s channel (without the leading
// NUL): the user's id and a hash of the folder's canonical path.
std::string instance_channel_name(const std::filesystem::path& config_dir);

// Asks the Scrivane listening for `config_dir` to bring its window forward.
// True once it has said it did; false when nobody listens, the listener is
// another user's, or no answer came within `patience`.
bool hand_over_to_running_instance(const std::filesystem::path& config_dir, std::chrono::milliseconds patience);

}  // namespace scrivane
