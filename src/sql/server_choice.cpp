/*
 * Works out which database server this desk connects to, and keeps an administrator's choice on
 * disk. The environment variable comes first, then the saved JSON file; either way the text ends
 * in normalise, where libpq parses it, the TLS rule is applied, and the connection string,
 * description and user are rebuilt from one set of options. An empty optional means this
 * computer's own file, while a failure is passed up so that the caller cannot mistake it for that.
 * Saving writes the password before the choice that depends on it.
 */
#include "sql/server_choice.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <vector>

namespace scrivane::sql {
namespace {

using Json = nlohmann::json;

// Used only to check the spelling of a mode. Whether the mode is strong enough for the host is
// decided in normalise.
constexpr std::array<std::string_view, 6> kTlsModes = {"disable", "allow",     "prefer",
                                                       "require", "verify-ca", "verify-full"};

// Lets the unique_ptr in normalise give the array back to libpq on each way out.
struct OptionsDeleter {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// An empty host, "/" and "@" stand for Unix sockets. Names are compared exactly, so another
// spelling such as "LOCALHOST" counts as remote and gets the stricter rule.
bool is_local_host(std::string_view host) {
  return host.empty() || host.starts_with('/') || host.starts_with('@') || host == "localhost" || host == "127.0.0.1" ||
         host == "::1";
}

// Every host of a comma-separated list must be on this machine.
bool all_local(std::string_view hosts) {
  while (true) {
    const std::size_t comma = hosts.find(',');
    // Without a comma, `comma` is npos and substr takes the rest. "localhost,db2" passes the first
    // entry and fails on "db2"; an empty list is one empty entry, which is local.
    if (!is_local_host(hosts.substr(0, comma))) return false;
    if (comma == std::string_view::npos) return true;
    hosts.remove_prefix(comma + 1);
  }
}

// Quotes a value so that spaces or a quote inside it cannot end it and start another keyword:
// pa'ss becomes 'pa\'ss'.
std::string conninfo_value(std::string_view value) {
  std::string out = "'";
  for (const char c : value) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string value_or(const std::map<std::string, std::string>& options, const std::string& key,
                     std::string fallback = "") {
  const auto found = options.find(key);
  return found == options.end() ? fallback : found->second;
}

// Builds the words for messages from host, port, database and user alone; the password is never
// looked up. A missing database name falls back to the user, as it does in libpq.
std::string describe(const std::map<std::string, std::string>& options) {
  std::string host = value_or(options, "host", value_or(options, "hostaddr", "this computer"));
  const std::string port = value_or(options, "port", "5432");
  const char* environment_user = std::getenv("PGUSER");
  const std::string user = value_or(options, "user", environment_user != nullptr ? environment_user : "");
  std::string words = "the database \"" + value_or(options, "dbname", user) + "\" on " + host + ":" + port;
  if (!user.empty()) words += " as " + user;
  return words;
}

// The options of `conninfo` as libpq reads them, with the TLS rule applied,
// written back in key=value form.
Result<ServerTarget> normalise(const std::string& conninfo) {
  char* error = nullptr;
  // Accepts both a URL and a key=value list. Null means failure, and `error` may then still be
  // null if memory ran out.
  std::unique_ptr<PQconninfoOption, OptionsDeleter> parsed(PQconninfoParse(conninfo.c_str(), &error));
  if (!parsed) {
    std::string message = error != nullptr ? error : "out of memory";
    PQfreemem(error);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return fail("The database server's address cannot be read: " + message);
  }
  // Options without a value are left out, so sslmode='' is treated the same as no sslmode at all.
  std::map<std::string, std::string> options;
  for (const PQconninfoOption* option = parsed.get(); option->keyword != nullptr; ++option)
    if (option->val != nullptr && *option->val != '\0') options[option->keyword] = option->val;

  // hostaddr is judged first because libpq connects to it when both are given; a host of
  // "localhost" must not hide a remote address.
  const std::string hosts = value_or(options, "hostaddr", value_or(options, "host"));
  const std::string mode = value_or(options, "sslmode");
  if (!all_local(hosts)) {
    if (mode.empty())
      options["sslmode"] = "verify-full";
    else if (mode != "verify-full")
      return fail(
          "A database server on another computer is reached only over TLS with its certificate checked "
          "(sslmode=verify-full), not sslmode=" +
          mode + ".");
  }
  ServerTarget target;
  target.description = describe(options);
  const char* environment_user = std::getenv("PGUSER");
  target.user = value_or(options, "user", environment_user != nullptr ? environment_user : "");
  for (const auto& [key, value] : options) {
    if (!target.conninfo.empty()) target.conninfo += ' ';
    // The result is itself valid input for normalise, which as_role relies on when it adds to it.
    target.conninfo += key + "=" + conninfo_value(value);
  }
  return target;
}

// Call it straight after the failing call, before anything else can change errno.
std::string errno_text() {
  return std::strerror(errno);
}

// Writes `text` to `file` through a temporary file beside it, readable by
// this user alone, so no reader ever sees half of it.
Result<void> write_private_file(const std::filesystem::path& file, const std::string& text) {
  // In the same folder, so the rename below stays on one filesystem and replaces the old file in a
  // single step.
  const std::filesystem::path temporary = file.string() + ".new";
  // O_TRUNC clears what an interrupted save left behind, and O_NOFOLLOW refuses a symbolic link at
  // this name.
  const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return fail("Could not write " + file.string() + ": " + errno_text());
  // The mode given to open counts only when the file is created; a leftover file would keep its
  // old one.
  bool written = ::fchmod(descriptor, 0600) == 0;
  for (std::size_t at = 0; written && at < text.size();) {
    // A write may take only part of the text, so the loop goes on from `at`. An interrupted call
    // is tried again; a count of zero ends the loop as a failure.
    const ssize_t count = ::write(descriptor, text.data() + at, text.size() - at);
    if (count < 0 && errno == EINTR) continue;
    written = count > 0;
    if (written) at += static_cast<std::size_t>(count);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  written = written && ::fsync(descriptor) == 0;
  // Taken before close, which may overwrite errno.
  const std::string failure = written ? "" : errno_text();
  ::close(descriptor);
  if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
    const std::string message = written ? errno_text() : failure;
    ::unlink(temporary.c_str());
    return fail("Could not write " + file.string() + ": " + message);
  }
  return {};
}

// A field of a password file line, with ":" and "\" escaped as libpq reads them.
std::string password_field(std::string_view value) {
  std::string out;
  for (const char c : value) {
    if (c == ':' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// A missing file reads as empty text. save_address needs this for the first password it stores.
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

Result<void> check_address(const ServerAddress& address) {
  // The cast matters where char is signed: bytes of UTF-8 letters would be negative and pass for
  // control characters.
  const auto has_control = [](std::string_view text) {
    for (const char c : text)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
  };
  if (address.host.empty() || has_control(address.host)) return fail("Enter the database server's host name.");
  if (address.port < 1 || address.port > 65535) return fail("The port must be a number from 1 to 65535.");
  if (address.database.empty() || has_control(address.database)) return fail("Enter the database's name.");
  if (address.user.empty() || has_control(address.user))
    return fail("Enter the user Scrivane signs in to the server as.");
  bool known_mode = false;
  for (const std::string_view mode : kTlsModes) known_mode = known_mode || mode == address.tls;
  if (!known_mode) return fail("Unknown TLS mode: " + address.tls + ".");
  return {};
}

// The TLS mode and the other options carry over from `target`. An empty password is dropped in
// normalise, together with any earlier one.
Result<ServerTarget> as_role(const ServerTarget& target, const std::string& user, const std::string& password) {
  // Later keywords of a key=value list stand for earlier ones.
  return normalise(target.conninfo + " user=" + conninfo_value(user) + " password=" + conninfo_value(password));
}

Result<std::optional<ServerTarget>> target_from_url(const std::string& url) {
  if (url.starts_with("sqlite:")) return std::optional<ServerTarget>();
  auto target = normalise(url);
  if (!target) return fail(target.error());
  return std::optional<ServerTarget>(std::move(target).value());
}

Result<ServerTarget> target_from_address(const ServerAddress& address, const std::filesystem::path& password_file,
                                         const std::string& password) {
  SCRIVANE_TRY(check_address(address));
  // With no password the keyword is left out, so libpq looks in passfile; a given one takes
  // precedence over that file.
  const std::string given = password.empty() ? "" : " password=" + conninfo_value(password);
  const std::string conninfo = "host=" + conninfo_value(address.host) + " port=" + std::to_string(address.port) +
                               " dbname=" + conninfo_value(address.database) + " user=" + conninfo_value(address.user) +
                               " sslmode=" + conninfo_value(address.tls) +
                               " passfile=" + conninfo_value(password_file.string()) + " connect_timeout=10" + given;
  return normalise(conninfo);
}

Result<std::optional<ServerAddress>> saved_address(const std::filesystem::path& config_dir) {
  const std::filesystem::path file = config_dir / kServerChoiceFile;
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return std::optional<ServerAddress>();
  const auto unreadable = [&file](const std::string& why) {
    return fail("The firm database setting in " + file.string() + " cannot be read (" + why +
                "). Scrivane did not start, so that this desk does not write to a database apart from the firm's.");
  };
  // Parses without exceptions: bad or empty text gives a discarded value, tested next.
  const Json saved = Json::parse(read_text(file), nullptr, false);
  if (saved.is_discarded() || !saved.is_object()) return unreadable("not a setting Scrivane wrote");
  ServerAddress address;
  // at throws for a missing key and get for a wrong type. A missing port or TLS mode is thus an
  // error and does not take the struct's default.
  try {
    address.host = saved.at("host").get<std::string>();
    address.port = saved.at("port").get<int>();
    address.database = saved.at("database").get<std::string>();
    address.user = saved.at("user").get<std::string>();
    address.tls = saved.at("tls").get<std::string>();
  } catch (const Json::exception&) {
    return unreadable("a field is missing or of the wrong kind");
  }
  // The file may have been edited by hand, so it meets the same checks as typed input.
  if (auto checked = check_address(address); !checked) return unreadable(checked.error());
  return std::optional<ServerAddress>(std::move(address));
}

Result<std::optional<ServerTarget>> chosen_server(const std::filesystem::path& config_dir) {
  const char* given = std::getenv(kDatabaseUrlVariable);
  // A variable set to nothing counts as unset. A "sqlite:" URL here overrides a saved server.
  if (given != nullptr && *given != '\0') return target_from_url(given);
  auto address = saved_address(config_dir);
  if (!address) return fail(address.error());
  if (!address.value()) return std::optional<ServerTarget>();
  auto target = target_from_address(*address.value(), config_dir / kPasswordFile);
  if (!target) return fail(target.error());
  return std::optional<ServerTarget>(std::move(target).value());
}

// Removing a file that is not there is no error. The password file is left as it is.
Result<void> forget_address(const std::filesystem::path& config_dir) {
  std::error_code error;
  std::filesystem::remove(config_dir / kServerChoiceFile, error);
  if (error) return fail("Could not remove " + (config_dir / kServerChoiceFile).string() + ": " + error.message());
  return {};
}

Result<void> check_password_kept(const std::string& password) {
  if (password.find_first_of("\r\n") != std::string::npos)
    return fail(
        "The password holds a line break, which this computer's password file cannot keep. Give the role a "
        "password without one.");
  return {};
}

Result<void> save_address(const std::filesystem::path& config_dir, const ServerAddress& address,
                          const std::string& password) {
  // Both checks come before the first write, so refused input changes neither file.
  SCRIVANE_TRY(check_address(address));
  SCRIVANE_TRY(check_password_kept(password));
  if (!password.empty()) {
    const std::filesystem::path file = config_dir / kPasswordFile;
    // The closing colon keeps the match to whole fields: "db:5432:firm:ann:" does not match a line
    // for user "anna".
    const std::string key = password_field(address.host) + ":" + std::to_string(address.port) + ":" +
                            password_field(address.database) + ":" + password_field(address.user) + ":";
    std::string kept;
    std::istringstream lines(read_text(file));
    for (std::string line; std::getline(lines, line);)
      if (!line.starts_with(key)) kept += line + "\n";
    // Other servers' lines are kept and this one's is replaced. If this fails, the saved choice is
    // still the old one.
    SCRIVANE_TRY(write_private_file(file, kept + key + password_field(password) + "\n"));
  }
  const Json saved = {{"host", address.host},
                      {"port", address.port},
                      {"database", address.database},
                      {"user", address.user},
                      {"tls", address.tls}};
  return write_private_file(config_dir / kServerChoiceFile, saved.dump(2) + "\n");
}

}  // namespace scrivane::sql
