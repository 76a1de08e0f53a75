#include "lib/firm_database.h"

#include <memory>
#include <utility>

#include "build_settings.h"
#include "sql/migrations.h"
#include "sql/move_to_server.h"
#include "sql/postgres_session.h"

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
          auto tested = test_server(address, password, config_dir);
          if (!tested) return fail(tested.error());
          SCRIVANE_TRY(sql::save_address(config_dir, address, password));
          return Json(nullptr);
        },
        std::move(reply));
  });
  dispatcher.add_sync("firm_database:use_file", {}, [config_dir](const Json&) -> Result<Json> {
    SCRIVANE_TRY(sql::forget_address(config_dir));
    return Json(nullptr);
  });
  dispatcher.add("firm_database:move", kAddressArgs, [&bridge, config_dir](const Json& args, ipc::Reply reply) {
    bridge.with_file(
        build_settings::kDatabaseUrl,
        [address = address_of(args), password = password_of(args), config_dir](sqlite3* file) -> Result<Json> {
          auto session = connect_to(address, password, config_dir);
          if (!session) return fail(session.error());
          auto moved = sql::move_to_server(file, *session.value(), sql::bundled_postgres_migrations());
          if (!moved) return fail(moved.error());
          SCRIVANE_TRY(sql::save_address(config_dir, address, password));
          Json tables = Json::array();
          for (const sql::MovedTable& table : moved.value())
            tables.push_back({{"name", table.name}, {"rows", table.rows}, {"digest", table.digest}});
          return tables;
        },
        std::move(reply));
  });
}

}  // namespace scrivane
