// A PostgreSQL server for the native tests of the server engine.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "test_support.h"

namespace scrivane::testing {

// The server the test layer started ($SCRIVANE_TEST_POSTGRES_URL for the
// desks' role, $SCRIVANE_TEST_POSTGRES_OWNER_URL for the role that owns the
// firm's schemas), else a throwaway one of this test's own, stopped when it
// ends.
class PostgresServer {
 public:
  enum class Kind { Shared, OwnToStopAndStart };

  // Shared: the server the test layer started, else one of this object's own.
  // OwnToStopAndStart: always one of its own, for a test that stops it.
  explicit PostgresServer(Kind kind = Kind::Shared) {
    const char* given = std::getenv("SCRIVANE_TEST_POSTGRES_URL");
    const char* given_owner = std::getenv("SCRIVANE_TEST_POSTGRES_OWNER_URL");
    if (kind == Kind::Shared && given != nullptr && *given != '\0' && given_owner != nullptr && *given_owner != '\0') {
      url_ = given;
      owner_url_ = given_owner;
      return;
    }
    own_.emplace();
    std::unique_ptr<FILE, int (*)(FILE*)> output(popen(script("start").c_str(), "r"), pclose);
    std::array<char, 512> line{};
    if (output && fgets(line.data(), static_cast<int>(line.size()), output.get()) != nullptr) url_ = line.data();
    while (!url_.empty() && (url_.back() == '\n' || url_.back() == '\r')) url_.pop_back();
    // The script leaves the owner's URL beside the server's other notes.
    std::ifstream owner(own_->path() / "server" / "owner-url");
    std::getline(owner, owner_url_);
  }
  ~PostgresServer() {
    if (own_) [[maybe_unused]]
      const int status = std::system(script("stop").c_str());
  }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;
  // The desks' role: what every desk signs in as.
  const std::string& url() const { return url_; }
  // The role that owns the firm's schemas, creates and prepares them.
  const std::string& owner_url() const { return owner_url_; }
  // The roles' names, as the owner grants the desks their rights.
  std::string desk_role() const { return user_of(url_); }
  std::string owner_role() const { return user_of(owner_url_); }

  // Stops and starts the server of its own again, keeping its databases.
  bool pause() { return own_ && std::system(script("pause").c_str()) == 0; }
  bool resume() { return own_ && std::system(script("resume").c_str()) == 0; }

 private:
  // The user of a URL the script printed: postgresql://user:password@/...
  static std::string user_of(const std::string& url) {
    const std::string scheme = "postgresql://";
    if (url.rfind(scheme, 0) != 0) return "";
    const std::size_t end = url.find_first_of(":@", scheme.size());
    return end == std::string::npos ? "" : url.substr(scheme.size(), end - scheme.size());
  }

  std::string script(const char* command) const {
    return std::string(SCRIVANE_SOURCE_DIR) + "/scripts/pg-test-server " + command + " " +
           (own_->path() / "server").string();
  }

  std::optional<TempDir> own_;
  std::string url_;
  std::string owner_url_;
};

// `url` with the libpq option that makes `schema` the session's first schema.
inline std::string in_schema(const std::string& url, const std::string& schema) {
  return url + (url.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
}

}  // namespace scrivane::testing
