#include "lib/firm_database.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <utility>

#include "build_settings.h"
#include "sql/migrations.h"
#include "sql/move_to_server.h"
#include "sql/postgres_session.h"
#include "sql/server_roles.h"

namespace scrivane {
namespace {

using ipc::ArgType;
using ipc::Json;
using ipc::Presence;

const std::vector<ipc::ArgSpec> kAddressArgs = {
    {"host", ArgType::String}, {"port", ArgType::Number}, {"database", ArgType::String},
    {"user", ArgType::String}, {"tls", ArgType::String},  {"password", ArgType::String, Presence::Optional}};

sql::ServerAddress address_of(const Json& args) {
  const double port = args.at("port").get<double>();
  const bool whole = port >= 1 && port <= 65535 && static_cast<double>(static_cast<int>(port)) == port;
  return {args.at("host").get<std::string>(), whole ? static_cast<int>(port) : 0,
          args.at("database").get<std::string>(), args.at("user").get<std::string>(),
          args.at("tls").get<std::string>()};
}

// The owner role's name and password, typed for this one call and kept nowhere.
const std::vector<ipc::ArgSpec> kOwnerArgs = [] {
  std::vector<ipc::ArgSpec> args = kAddressArgs;
  args.push_back({"ownerUser", ArgType::String});
  args.push_back({"ownerPassword", ArgType::String});
  return args;
}();

std::string password_of(const Json& args) {
  const auto found = args.find("password");
  return found == args.end() || !found->is_string() ? "" : found->get<std::string>();
}

Json address_json(const sql::ServerAddress& address) {
  return {{"host", address.host},
          {"port", address.port},
          {"database", address.database},
          {"user", address.user},
          {"tls", address.tls}};
}

// A session on the server of `address`: the password given now, else the one
// the password file holds for it.
Result<std::unique_ptr<sql::PostgresSession>> connect_to(const sql::ServerAddress& address, const std::string& password,
                                                         const std::filesystem::path& config_dir) {
  auto target = sql::target_from_address(address, config_dir / sql::kPasswordFile, password);
  if (!target) return fail(target.error());
  auto session = sql::PostgresSession::connect(target.value().conninfo);
  if (!session) return fail(session.error());
  if (auto role = sql::check_firm_role(*session.value()); !role)
    return fail("The server cannot be used: " + role.error());
  return session;
}

// A session of the owner role on the server of `address`.
Result<std::unique_ptr<sql::PostgresSession>> connect_as_owner(const sql::ServerAddress& address, const Json& args,
                                                               const std::filesystem::path& config_dir) {
  const std::string owner = args.at("ownerUser").get<std::string>();
  if (owner.empty()) return fail("Type the name of the role that owns the firm's database.");
  auto desk = sql::target_from_address(address, config_dir / sql::kPasswordFile);
  if (!desk) return fail(desk.error());
  auto target = sql::as_role(desk.value(), owner, args.at("ownerPassword").get<std::string>());
  if (!target) return fail(target.error());
  return sql::PostgresSession::connect(target.value().conninfo);
}

// The desk's own session on `address`, as the bridge will check it at start.
Result<void> check_desk_on(const sql::ServerAddress& address, const std::string& password,
                           const std::filesystem::path& config_dir) {
  auto session = connect_to(address, password, config_dir);
  if (!session) return fail(session.error());
  if (auto desk = sql::check_desk(*session.value(), sql::bundled_postgres_migrations()); !desk)
    return fail("The server cannot be used: " + desk.error());
  return {};
}

Json applied_json(const sql::MigrationReport& report) {
  return Json{{"applied", report.applied}};
}

Result<Json> test_server(const sql::ServerAddress& address, const std::string& password,
                         const std::filesystem::path& config_dir) {
  auto session = connect_to(address, password, config_dir);
  if (!session) return fail(session.error());
  auto found = session.value()->core_select_text(
      "SELECT split_part(current_setting('server_version'), ' ', 1) AS version, to_regclass('_scrivane_migrations') IS "
      "NOT NULL AS firm",
      Json::array());
  if (!found) return fail(found.error());
  const Json row = Json::parse(found.value()).at(0);
  bool holds_firm = false;
  if (row.at("firm") == 1) {
    auto rows = session.value()->core_select_text(
        "SELECT EXISTS (SELECT 1 FROM roster) OR EXISTS (SELECT 1 FROM cases) OR EXISTS (SELECT 1 FROM audit_log) "
        "AS held",
        Json::array());
    if (!rows) return fail(rows.error());
    holds_firm = Json::parse(rows.value()).at(0).at("held") == 1;
  }
  return Json{{"serverVersion", row.at("version")}, {"holdsFirm", holds_firm}};
}

}  // namespace

Result<std::optional<sql::ServerDatabase>> firm_server_database(const std::filesystem::path& config_dir) {
  auto target = sql::chosen_server(config_dir);
  if (!target) return fail(target.error());
  if (!target.value()) return std::optional<sql::ServerDatabase>();
  return std::optional<sql::ServerDatabase>(sql::ServerDatabase{
      build_settings::kDatabaseUrl, std::move(*target.value()), sql::bundled_postgres_migrations()});
}

void register_firm_database_ops(ipc::Dispatcher& dispatcher, sql::Bridge& bridge,
                                const std::filesystem::path& config_dir) {
  dispatcher.add_sync("firm_database:get", {}, [config_dir](const Json&) -> Result<Json> {
    auto saved = sql::saved_address(config_dir);
    if (!saved) return fail(saved.error());
    const char* overridden = std::getenv(sql::kDatabaseUrlVariable);
    return Json{{"saved", saved.value() ? address_json(*saved.value()) : Json(nullptr)},
                {"overridden", overridden != nullptr && *overridden != '\0'}};
  });
  dispatcher.add("firm_database:test", kAddressArgs, [&bridge, config_dir](const Json& args, ipc::Reply reply) {
    bridge.on_worker([address = address_of(args), password = password_of(args),
                      config_dir] { return test_server(address, password, config_dir); },
                     std::move(reply));
  });
  dispatcher.add("firm_database:use", kAddressArgs, [&bridge, config_dir](const Json& args, ipc::Reply reply) {
    bridge.on_worker(
        [address = address_of(args), password = password_of(args), config_dir]() -> Result<Json> {
          SCRIVANE_TRY(sql::check_password_kept(password));
          auto tested = test_server(address, password, config_dir);
          if (!tested) return fail(tested.error());
          SCRIVANE_TRY(check_desk_on(address, password, config_dir));
          SCRIVANE_TRY(sql::save_address(config_dir, address, password));
          return Json(nullptr);
        },
        std::move(reply));
  });
  dispatcher.add_sync("firm_database:use_file", {}, [config_dir](const Json&) -> Result<Json> {
    SCRIVANE_TRY(sql::forget_address(config_dir));
    return Json(nullptr);
  });
  dispatcher.add("firm_database:prepare", kOwnerArgs, [&bridge, config_dir](const Json& args, ipc::Reply reply) {
    bridge.on_worker(
        [address = address_of(args), args, config_dir]() -> Result<Json> {
          SCRIVANE_TRY(sql::check_address(address));
          auto owner = connect_as_owner(address, args, config_dir);
          if (!owner) return fail(owner.error());
          auto prepared = sql::prepare_server(*owner.value(), address.user, sql::bundled_postgres_migrations());
          if (!prepared) return fail(prepared.error());
          return applied_json(prepared.value());
        },
        std::move(reply));
  });
  dispatcher.add("firm_database:move", kOwnerArgs, [&bridge, config_dir](const Json& args, ipc::Reply reply) {
    bridge.with_file(
        build_settings::kDatabaseUrl,
        [address = address_of(args), password = password_of(args), args, config_dir](sqlite3* file) -> Result<Json> {
          SCRIVANE_TRY(sql::check_address(address));
          // Refused before anything moves: the move ends by saving it.
          SCRIVANE_TRY(sql::check_password_kept(password));
          auto owner = connect_as_owner(address, args, config_dir);
          if (!owner) return fail(owner.error());
          auto moved = sql::move_to_server(file, *owner.value(), address.user, sql::bundled_postgres_migrations());
          if (!moved) return fail(moved.error());
          SCRIVANE_TRY(check_desk_on(address, password, config_dir));
          SCRIVANE_TRY(sql::save_address(config_dir, address, password));
          Json tables = Json::array();
          for (const sql::MovedTable& table : moved.value())
            tables.push_back({{"name", table.name}, {"rows", table.rows}, {"digest", table.digest}});
          return tables;
        },
        std::move(reply));
  });
}

namespace {

// One line of `in`, with the terminal's echo off while it is typed when `hide`.
std::string read_line(std::istream& in, bool hide) {
  termios saved{};
  const bool hidden = hide && ::isatty(STDIN_FILENO) != 0 && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (hidden) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  std::getline(in, line);
  if (hidden) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

int prepare_server_command(const std::filesystem::path& config_dir, std::istream& in, std::ostream& out) {
  const auto stop = [&out](const std::string& why) {
    out << "The server was not prepared: " << why << "\n";
    return 1;
  };
  auto desk = sql::chosen_server(config_dir);
  if (!desk) return stop(desk.error());
  if (!desk.value()) return stop("this desk keeps the firm's database in its own file, not on a server.");
  const sql::ServerTarget& target = *desk.value();
  if (target.user.empty()) return stop("the desk's address names no role to sign in as.");
  out << "Preparing " << target.description << " for this version of Scrivane.\n"
      << "Name of the role that owns the firm's database: " << std::flush;
  const std::string owner_user = read_line(in, false);
  if (owner_user.empty()) return stop("no owner role was named.");
  out << "Its password (not shown, not kept): " << std::flush;
  const std::string owner_password = read_line(in, true);
  out << "\n";
  auto owner_target = sql::as_role(target, owner_user, owner_password);
  if (!owner_target) return stop(owner_target.error());
  auto owner = sql::PostgresSession::connect(owner_target.value().conninfo);
  if (!owner) return stop(owner.error());
  auto prepared = sql::prepare_server(*owner.value(), target.user, sql::bundled_postgres_migrations());
  if (!prepared) return stop(prepared.error());
  out << "The server is ready for this version" << (prepared.value().applied.empty() ? " (it already was)" : "")
      << "; the desks sign in as " << target.user << ".\n";
  return 0;
}

}  // namespace scrivane
