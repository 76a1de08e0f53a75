// A PostgreSQL server for the native tests of the server engine.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "test_support.h"

namespace scrivane::testing {

// The server the test layer started ($SCRIVANE_TEST_POSTGRES_URL), else a
// throwaway one of this test's own, stopped when it ends.
class PostgresServer {
 public:
  PostgresServer() {
    const char* given = std::getenv("SCRIVANE_TEST_POSTGRES_URL");
    if (given != nullptr && *given != '\0') {
      url_ = given;
      return;
    }
    own_.emplace();
    const std::string command =
        std::string(SCRIVANE_SOURCE_DIR) + "/scripts/pg-test-server start " + (own_->path() / "server").string();
    std::unique_ptr<FILE, int (*)(FILE*)> output(popen(command.c_str(), "r"), pclose);
    std::array<char, 512> line{};
    if (output && fgets(line.data(), static_cast<int>(line.size()), output.get()) != nullptr) url_ = line.data();
    while (!url_.empty() && (url_.back() == '\n' || url_.back() == '\r')) url_.pop_back();
  }
  ~PostgresServer() {
    if (!own_) return;
    const std::string command =
        std::string(SCRIVANE_SOURCE_DIR) + "/scripts/pg-test-server stop " + (own_->path() / "server").string();
    [[maybe_unused]] const int status = std::system(command.c_str());
  }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;
  const std::string& url() const { return url_; }

 private:
  std::optional<TempDir> own_;
  std::string url_;
};

// `url` with the libpq option that makes `schema` the session's first schema.
inline std::string in_schema(const std::string& url, const std::string& schema) {
  return url + (url.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
}

}  // namespace scrivane::testing
