// Fetches over HTTPS with libcurl: the manifest into memory, the package into
// a file. Every transfer has a byte limit, a time limit (a total one, or for
// long downloads a connect limit and a stall limit) and can be cancelled.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace scrivane::updater {

// Which addresses a transfer may reach. Only test builds ever use
// HttpsOrLoopback, for a server the tests run on 127.0.0.1.
enum class Transport { HttpsOnly, HttpsOrLoopback };

// Fails when `url` is not an address `transport` allows, with the reason
// as it would follow the address: "does not use HTTPS".
Result<void> check_address(const std::string& url, Transport transport);

enum class TransferEnd {
  Complete,     // a 200 answer, received in full and within the limit
  Unreachable,  // no answer, a time-out, or the connection broke (detail: libcurl's text)
  BadStatus,    // the server answered with another status (status)
  OverLimit,    // more than max_bytes arrived or were announced
  Stopped,      // the body writer refused a chunk, or the transfer was cancelled
};

struct TransferResult {
  TransferEnd end = TransferEnd::Complete;
  std::string detail;
  long status = 0;
  std::uint64_t received = 0;
};

struct TransferRequest {
  std::string url;
  Transport transport = Transport::HttpsOnly;
  std::uint64_t max_bytes = 0;
  // Zero: no limit on the whole transfer; a connect limit and a stall limit
  // still apply, so a dead connection always ends.
  std::chrono::milliseconds total_time{0};
  const std::atomic_bool* cancelled = nullptr;
};

struct TransferCallbacks {
  // Once, before the first chunk: the length the server announced, if any;
  // false stops the transfer.
  std::function<bool(std::optional<std::uint64_t> content_length)> started;
  // Each chunk of the body in order; false stops the transfer.
  std::function<bool(std::string_view chunk)> write;
};

// Runs one GET to completion on the calling thread. The address must have
// passed check_address(); redirects are followed, over HTTPS only.
TransferResult transfer(const TransferRequest& request, const TransferCallbacks& callbacks);

}  // namespace scrivane::updater
