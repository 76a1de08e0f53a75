// Which database this desk uses: the file in its configuration folder (the
// default), or the firm's PostgreSQL server.
//
// The server is named by $SCRIVANE_DATABASE_URL when set (operations, tests),
// else by the choice an administrator saved in the configuration folder
// ("firm-database.json": host, port, database, user and TLS mode, never a
// password). The password of a saved choice lives in libpq's password file
// format in the same folder ("pgpass", mode 0600), which libpq reads itself:
// it is never in the database, in a reply to the page, or in a message.
//
// A server on another computer is reached only over TLS with its certificate
// checked against the host name (sslmode=verify-full): a weaker mode for
// such a server is refused rather than quietly used.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace scrivane::sql {

inline constexpr const char* kDatabaseUrlVariable = "SCRIVANE_DATABASE_URL";
inline constexpr const char* kServerChoiceFile = "firm-database.json";
inline constexpr const char* kPasswordFile = "pgpass";

// A server as the "Firm database" card names it.
struct ServerAddress {
  std::string host;  // a name, an address, or a Unix socket folder (starting with "/")
  int port = 5432;
  std::string database;
  std::string user;
  std::string tls = "verify-full";  // libpq's sslmode
};

// What the bridge connects with: libpq's key=value form, and the words that
// name the server in messages (no password).
struct ServerTarget {
  std::string conninfo;
  std::string description;
  std::string user;  // the role it signs in as; empty when libpq would take the system user's name
};

// The server named by a libpq URL or key=value list, with the TLS rule
// applied. A "sqlite:" URL names this computer's file: nullopt.
Result<std::optional<ServerTarget>> target_from_url(const std::string& url);

// The server of `address`, its password read from `password_file` by libpq,
// or `password` when one is given (a connection tried before it is saved).
Result<ServerTarget> target_from_address(const ServerAddress& address, const std::filesystem::path& password_file,
                                         const std::string& password = "");

// The same server and database as `target`, signing in as `user` with
// `password` (the owner's, typed by an administrator and never kept).
Result<ServerTarget> as_role(const ServerTarget& target, const std::string& user, const std::string& password);

// This desk's server: $SCRIVANE_DATABASE_URL, else the saved choice; nullopt
// for this computer's file. A saved choice that cannot be read is a failure,
// never this computer's file in its place: that would split the firm's data.
Result<std::optional<ServerTarget>> chosen_server(const std::filesystem::path& config_dir);

// The saved choice, if any (for the card to show); nullopt for the file.
Result<std::optional<ServerAddress>> saved_address(const std::filesystem::path& config_dir);

// Fails for a password the password file cannot keep: one with a line break,
// which would end its line there and leave the rest of it behind.
Result<void> check_password_kept(const std::string& password);

// Saves `address` as this desk's server and its password to the password
// file (an empty password leaves the file's line for it as it was).
Result<void> save_address(const std::filesystem::path& config_dir, const ServerAddress& address,
                          const std::string& password);

// Makes this computer's file this desk's database again, from the next start.
Result<void> forget_address(const std::filesystem::path& config_dir);

// Checks the fields of an address an administrator typed, naming the first
// that is wrong.
Result<void> check_address(const ServerAddress& address);

}  // namespace scrivane::sql
