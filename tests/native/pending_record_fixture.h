// A usable pending crash record, as the crash hook would write it, for the
// tests of the pending folder.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "crash_reporter/crash_record.h"
#include "test_support.h"

namespace scrivane::testing {

// Its message is padded so that the text has `size` bytes when one is given.
inline std::string pending_record_json(const std::string& id, std::optional<std::size_t> size = std::nullopt) {
  // Built whole: GCC 12 takes assigning a one-letter literal to a string for
  // an overlapping copy at -O2 (-Wrestrict) and an optimised build stops.
  crash::SerializedCrashPending record{.id = id,
                                       .occurred_at = "2026-12-01T10:00:00.000Z",
                                       .app_version = "1.0.3",
                                       .os_info = "linux x86_64",
                                       .error_type = "rust_panic",
                                       .scrubbed_message = "m",
                                       .scrubbed_stack_trace = "s",
                                       .code_path = "c",
                                       .user_action_at_crash = std::nullopt,
                                       .fingerprint = "fp-1"};
  if (size) record.scrubbed_message.append(*size - crash::to_json(record).size(), 'm');
  return crash::to_json(record);
}

// A home folder of the test's own while it lives, so that no record reaches
// the real one; HOME is put back after.
class TempHome {
 public:
  TempHome() {
    if (const char* home = std::getenv("HOME")) saved_ = home;
    setenv("HOME", dir_.path().c_str(), 1);
  }
  ~TempHome() {
    if (saved_.empty())
      unsetenv("HOME");
    else
      setenv("HOME", saved_.c_str(), 1);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::filesystem::path& path() const { return dir_.path(); }
  // Where the crash hook writes its pending records under this home.
  std::filesystem::path pending() const { return dir_.path() / ".scrivane" / "rust_panic_pending"; }

 private:
  TempDir dir_;
  std::string saved_;
};

}  // namespace scrivane::testing
