#include "lib/firm_database.h"

#include <utility>

#include "build_settings.h"
#include "sql/migrations.h"

namespace scrivane {

Result<std::optional<sql::ServerDatabase>> firm_server_database(const std::filesystem::path& config_dir) {
  auto target = sql::chosen_server(config_dir);
  if (!target) return fail(target.error());
  if (!target.value()) return std::optional<sql::ServerDatabase>();
  return std::optional<sql::ServerDatabase>(sql::ServerDatabase{
      build_settings::kDatabaseUrl, std::move(*target.value()), sql::bundled_postgres_migrations()});
}

}  // namespace scrivane
