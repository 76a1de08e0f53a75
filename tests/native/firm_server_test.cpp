// Which database a desk uses, and the bridge serving the firm's URL from a
// real PostgreSQL server: the TLS rule, the saved choice and its password
// file, the role that may be neither a superuser nor the tables' owner, a
// schema prepared for this version, a server that cannot be reached, and a
// session the server dropped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "postgres_test_server.h"
#include "sql/bridge.h"
#include "sql/migrations.h"
#include "sql/postgres_session.h"
#include "sql/server_choice.h"
#include "sql/server_roles.h"
#include "test_support.h"

namespace scrivane::sql {
namespace {

using Json = nlohmann::json;

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ServerChoice, ReadsAServerAddressAndHoldsRemoteServersToVerifiedTls) {
  struct Case {
    std::string url;
    // Empty: this computer's file. Else a part of the conninfo, or of the failure.
    std::string conninfo_holds;
    std::string description;
    std::string failure_holds;
  };
  const std::vector<Case> cases = {
      {"sqlite:scrivane.db", "", "", ""},
      {"postgresql://firm@db.example.com/scrivane", "sslmode='verify-full'",
       "the database \"scrivane\" on db.example.com:5432 as firm", ""},
      {"postgresql://firm@db.example.com/scrivane?sslmode=verify-full", "sslmode='verify-full'", "", ""},
      {"postgresql://firm@db.example.com/scrivane?sslmode=require", "", "",
       "(sslmode=verify-full), not sslmode=require."},
      {"host=10.0.0.5 dbname=scrivane sslmode=disable", "", "", "not sslmode=disable."},
      // One remote host among several is enough to need TLS.
      {"host=localhost,db.example.com dbname=scrivane", "sslmode='verify-full'", "", ""},
      // This machine: the socket folder or loopback, in whatever mode the firm set.
      {"postgresql://firm@localhost/scrivane?sslmode=disable", "sslmode='disable'", "", ""},
      {"host=/run/postgresql dbname=scrivane user=firm", "host='/run/postgresql'",
       "the database \"scrivane\" on /run/postgresql:5432 as firm", ""},
      // The password reaches libpq but never the words that name the server.
      {"postgresql://firm:s3cret@127.0.0.1:5433/scrivane", "password='s3cret'",
       "the database \"scrivane\" on 127.0.0.1:5433 as firm", ""},
      {"host='it''s quoted' dbname=x", "", "", "address cannot be read"},
      {"postgresql://[::1/unclosed", "", "", "address cannot be read"},
  };
  for (const Case& item : cases) {
    const auto target = target_from_url(item.url);
    if (!item.failure_holds.empty()) {
      ASSERT_FALSE(target.ok()) << item.url;
      EXPECT_NE(target.error().find(item.failure_holds), std::string::npos) << item.url << ": " << target.error();
      continue;
    }
    ASSERT_TRUE(target.ok()) << item.url << ": " << target.error();
    if (item.conninfo_holds.empty()) {
      EXPECT_FALSE(target.value().has_value()) << item.url;
      continue;
    }
    ASSERT_TRUE(target.value().has_value()) << item.url;
    EXPECT_NE(target.value()->conninfo.find(item.conninfo_holds), std::string::npos)
        << item.url << ": " << target.value()->conninfo;
    if (!item.description.empty()) {
      EXPECT_EQ(target.value()->description, item.description) << item.url;
    }
    EXPECT_EQ(target.value()->description.find("s3cret"), std::string::npos);
  }
}

TEST(ServerChoice, NamesTheFirstWrongFieldOfAnAddress) {
  const ServerAddress good{"db.example.com", 5432, "scrivane", "firm", "verify-full"};
  EXPECT_TRUE(check_address(good).ok());
  const std::vector<std::pair<ServerAddress, std::string>> wrong = {
      {{"", 5432, "scrivane", "firm", "verify-full"}, "Enter the database server's host name."},
      {{"db\n.example.com", 5432, "scrivane", "firm", "verify-full"}, "Enter the database server's host name."},
      {{"db.example.com", 0, "scrivane", "firm", "verify-full"}, "The port must be a number from 1 to 65535."},
      {{"db.example.com", 65536, "scrivane", "firm", "verify-full"}, "The port must be a number from 1 to 65535."},
      {{"db.example.com", 5432, "", "firm", "verify-full"}, "Enter the database's name."},
      {{"db.example.com", 5432, "scrivane", "", "verify-full"}, "Enter the user Scrivane signs in to the server as."},
      {{"db.example.com", 5432, "scrivane", "firm", "sometimes"}, "Unknown TLS mode: sometimes."},
  };
  for (const auto& [address, message] : wrong) {
    const auto checked = check_address(address);
    ASSERT_FALSE(checked.ok()) << message;
    EXPECT_EQ(checked.error(), message);
  }
}

TEST(ServerChoice, KeepsTheChoiceWithoutItsPasswordAndThePasswordInAPrivateFile) {
  testing::TempDir config;
  ASSERT_FALSE(chosen_server(config.path()).value().has_value()) << "no choice: this computer's file";

  const ServerAddress address{"db.example.com", 5433, "scri:vane", "firm", "verify-full"};
  ASSERT_TRUE(save_address(config.path(), address, "pa:ss\\word").ok());
  // A second desk's line in the same file stays; saving again replaces this one's.
  ASSERT_TRUE(save_address(config.path(), {"other.example.com", 5432, "x", "y", "verify-full"}, "other").ok());
  ASSERT_TRUE(save_address(config.path(), address, "new:secret").ok());

  const std::filesystem::path passwords = config.path() / kPasswordFile;
  struct stat status {};
  ASSERT_EQ(::stat(passwords.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600);
  EXPECT_EQ(read_file(passwords),
            "other.example.com:5432:x:y:other\n"
            "db.example.com:5433:scri\\:vane:firm:new\\:secret\n");
  // A line break would cut the password short in its file: refused, and
  // nothing of the file or the choice changes.
  for (const char* broken : {"new\nsecret", "new\r\nsecret", "\n"}) {
    const auto refused = save_address(config.path(), address, broken);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              "The password holds a line break, which this computer's password file cannot keep. Give the role a "
              "password without one.");
  }
  EXPECT_EQ(read_file(passwords),
            "other.example.com:5432:x:y:other\n"
            "db.example.com:5433:scri\\:vane:firm:new\\:secret\n");
  const std::string choice = read_file(config.path() / kServerChoiceFile);
  EXPECT_EQ(choice.find("secret"), std::string::npos);
  ASSERT_EQ(::stat((config.path() / kServerChoiceFile).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600);

  const auto saved = saved_address(config.path());
  ASSERT_TRUE(saved.ok() && saved.value().has_value());
  EXPECT_EQ(saved.value()->host, "db.example.com");
  EXPECT_EQ(saved.value()->port, 5433);
  EXPECT_EQ(saved.value()->database, "scri:vane");
  const auto chosen = chosen_server(config.path());
  ASSERT_TRUE(chosen.ok() && chosen.value().has_value()) << (chosen.ok() ? "" : chosen.error());
  EXPECT_NE(chosen.value()->conninfo.find("passfile='" + passwords.string() + "'"), std::string::npos);
  EXPECT_EQ(chosen.value()->conninfo.find("secret"), std::string::npos);

  // A choice that cannot be read stops the desk instead of sending it to a file of its own.
  for (const char* broken : {"{", R"({"host":"db","port":"5432"})"}) {
    std::ofstream(config.path() / kServerChoiceFile) << broken;
    const auto refused = chosen_server(config.path());
    ASSERT_FALSE(refused.ok()) << broken;
    EXPECT_NE(refused.error().find("Scrivane did not start"), std::string::npos) << refused.error();
  }
}

// The firm's URL served from a schema of this test's own on the test server,
// made by the owner role; the desks sign in as a role of their own.
class FirmServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server.url().empty()) << "no PostgreSQL server could be started";
    ASSERT_FALSE(server.owner_url().empty()) << "the test server names no owner role";
    auto owned = PostgresSession::connect(testing::in_schema(server.owner_url(), schema));
    ASSERT_TRUE(owned.ok()) << owned.error();
    session = std::move(owned).value();
    ASSERT_TRUE(session->run_script("CREATE SCHEMA " + schema).ok());
  }
  void TearDown() override {
    if (session) {
      EXPECT_TRUE(session->run_script("DROP SCHEMA " + schema + " CASCADE").ok());
    }
  }

  // The schema brought to this version and the desks given their rights, as
  // an administrator does once per release.
  void prepare() {
    const auto prepared = prepare_server(*session, server.desk_role(), bundled_postgres_migrations());
    ASSERT_TRUE(prepared.ok()) << prepared.error();
  }
  // A table the test reads and writes beside the firm's, where a desk's
  // session notes its server process.
  void make_marks() {
    ASSERT_TRUE(
        session
            ->run_script("CREATE TABLE marks (n INTEGER, pid INTEGER); GRANT SELECT, INSERT, UPDATE ON marks TO " +
                         server.desk_role())
            .ok());
  }

  std::unique_ptr<Bridge> bridge_on(const std::string& url, BridgeLimits limits = {}) {
    auto target = target_from_url(url);
    EXPECT_TRUE(target.ok() && target.value().has_value());
    return std::make_unique<Bridge>(config.path(), std::vector<MigrationSet>{}, limits,
                                    ServerDatabase{kFirm, std::move(*target.value()), bundled_postgres_migrations()});
  }

  template <typename Call>
  Result<Json> wait_for(Call call) {
    auto done = std::make_shared<std::promise<Result<Json>>>();
    auto future = done->get_future();
    call([done](Result<Json> outcome) { done->set_value(std::move(outcome)); });
    return future.get();
  }
  Result<Json> select(Bridge& on, const std::string& query) {
    return wait_for([&](ipc::Reply reply) { on.select(kFirm, query, Json::array(), std::move(reply)); });
  }

  static constexpr const char* kFirm = "sqlite:scrivane.db";
  testing::PostgresServer server;
  testing::TempDir config;
  const std::string schema = "firm_" + std::to_string(getpid());
  // The owner role's session, in the test's schema.
  std::unique_ptr<PostgresSession> session;
};

TEST_F(FirmServer, ServesTheFirmsUrlFromTheServerAndNeverFromAFile) {
  prepare();
  auto bridge = bridge_on(testing::in_schema(server.url(), schema));
  ASSERT_TRUE(bridge->preload(kFirm).ok());
  const auto counted = select(*bridge, "SELECT count(*) AS n FROM roster");
  ASSERT_TRUE(counted.ok()) << counted.error();
  EXPECT_EQ(counted.value(), Json::parse(R"([{"n":0}])"));
  const auto described = wait_for([&](ipc::Reply reply) { bridge->describe(kFirm, std::move(reply)); });
  ASSERT_TRUE(described.ok()) << described.error();
  EXPECT_EQ(described.value()["engine"], "postgresql");
  EXPECT_GT(described.value()["sizeBytes"].get<long long>(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(config.path())) << "no database file beside the server";
  // The page's rules hold on the server too.
  const auto refused = wait_for(
      [&](ipc::Reply reply) { bridge->execute(kFirm, "DELETE FROM audit_log", Json::array(), std::move(reply)); });
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("This statement is not allowed"), std::string::npos) << refused.error();
}

// A desk that closes while its server answers nothing (its process stopped)
// waits for its shutdown grace and not for the call's time limit.
TEST_F(FirmServer, ClosingTheDeskWaitsNoLongerThanItsGrace) {
  using namespace std::chrono_literals;
  BridgeLimits limits;
  limits.statement_time = 60s;
  limits.shutdown_grace = 300ms;
  prepare();
  make_marks();
  auto bridge = bridge_on(testing::in_schema(server.url(), schema), limits);
  ASSERT_TRUE(bridge->preload(kFirm).ok());
  ASSERT_TRUE(wait_for([&](ipc::Reply reply) {
                bridge->run_as_core(kFirm, "INSERT INTO marks (pid) SELECT pg_backend_pid()", std::move(reply));
              }).ok());
  const auto marks = session->core_select_text("SELECT pid FROM marks", Json::array());
  ASSERT_TRUE(marks.ok()) << marks.error();
  const pid_t pid = Json::parse(marks.value()).at(0).at("pid").get<pid_t>();
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  auto answer = std::make_shared<std::promise<Result<Json>>>();
  bridge->select(kFirm, "SELECT count(*) AS n FROM audit_log", Json::array(),
                 [answer](Result<Json> outcome) { answer->set_value(std::move(outcome)); });
  const auto closing = std::chrono::steady_clock::now();
  bridge.reset();
  const auto took = std::chrono::steady_clock::now() - closing;
  ::kill(pid, SIGCONT);
  // Not a measure of speed: without the watch the close waits the call's minute.
  EXPECT_LT(took, 10s);
  const auto outcome = answer->get_future().get();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), kBridgeShutDown);
}

TEST_F(FirmServer, CarriesOnWhenTheServerDroppedTheSession) {
  prepare();
  make_marks();
  auto bridge = bridge_on(testing::in_schema(server.url(), schema));
  ASSERT_TRUE(bridge->preload(kFirm).ok());
  // The bridge's own session notes its process, as only the core may ask.
  ASSERT_TRUE(wait_for([&](ipc::Reply reply) {
                bridge->run_as_core(kFirm, "INSERT INTO marks (n, pid) SELECT 1, pg_backend_pid()", std::move(reply));
              }).ok());
  // The server ends that session (a restart, an administrator's hand); a
  // role may end only its own sessions, so another of the desks' does.
  auto other_desk = PostgresSession::connect(testing::in_schema(server.url(), schema));
  ASSERT_TRUE(other_desk.ok()) << other_desk.error();
  const auto ended =
      other_desk.value()->core_select_text("SELECT pg_terminate_backend(pid) AS ended FROM marks", Json::array());
  ASSERT_TRUE(ended.ok()) << ended.error();
  EXPECT_EQ(ended.value(), R"([{"ended":1}])");
  // The next read is answered whether or not the goodbye has reached the bridge yet.
  const auto again = select(*bridge, "SELECT n FROM marks");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again.value(), Json::parse(R"([{"n":1}])"));

  // Once more, for a write.
  ASSERT_TRUE(wait_for([&](ipc::Reply reply) {
                bridge->run_as_core(kFirm, "UPDATE marks SET pid = pg_backend_pid()", std::move(reply));
              }).ok());
  ASSERT_TRUE(other_desk.value()->run_script("SELECT pg_terminate_backend(pid) FROM marks").ok());
  const auto written = wait_for(
      [&](ipc::Reply reply) { bridge->execute(kFirm, "UPDATE marks SET n = 2", Json::array(), std::move(reply)); });
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written.value()["rowsAffected"], 1);
}

// A server of this test's own, stopped and started again under a running desk.
TEST(FirmServerAway, CallsFailPlainlyWhileTheServerIsDownAndTheDeskCarriesOnWhenItIsBack) {
  testing::PostgresServer server(testing::PostgresServer::Kind::OwnToStopAndStart);
  ASSERT_FALSE(server.url().empty()) << "no PostgreSQL server could be started";
  {
    auto owner = PostgresSession::connect(server.owner_url());
    ASSERT_TRUE(owner.ok()) << owner.error();
    const auto prepared = prepare_server(*owner.value(), server.desk_role(), bundled_postgres_migrations());
    ASSERT_TRUE(prepared.ok()) << prepared.error();
  }
  testing::TempDir config;
  auto target = target_from_url(server.url());
  ASSERT_TRUE(target.ok() && target.value().has_value());
  const std::string firm = "sqlite:scrivane.db";
  Bridge bridge(config.path(), {}, BridgeLimits{},
                ServerDatabase{firm, std::move(*target.value()), bundled_postgres_migrations()});
  ASSERT_TRUE(bridge.preload(firm).ok());
  const auto call = [&](auto start) {
    auto done = std::make_shared<std::promise<Result<Json>>>();
    auto future = done->get_future();
    start([done](Result<Json> outcome) { done->set_value(std::move(outcome)); });
    return future.get();
  };
  const auto add = [&](const std::string& key) {
    return call([&](ipc::Reply reply) {
      bridge.execute(firm, "INSERT INTO firm_config (key, value) VALUES ($1, 'x')", Json::array({key}),
                     std::move(reply));
    });
  };
  const auto keys = [&] {
    return call([&](ipc::Reply reply) {
      bridge.select(firm, "SELECT key FROM firm_config ORDER BY key", Json::array(), std::move(reply));
    });
  };
  ASSERT_TRUE(add("before").ok());

  ASSERT_TRUE(server.pause());
  const auto write = add("while away");
  ASSERT_FALSE(write.ok());
  EXPECT_NE(write.error().find("database server"), std::string::npos) << write.error();
  const auto read = keys();
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error().find("The database server cannot be reached"), std::string::npos) << read.error();

  ASSERT_TRUE(server.resume());
  const auto back = keys();
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value(), Json::parse(R"([{"key":"before"}])")) << "nothing of the failed write";
  ASSERT_TRUE(add("after").ok());
}

TEST_F(FirmServer, StopsTheStartNamingTheServerWhenItCannotBeUsed) {
  // Nothing listens on port 1 of this machine.
  auto unreachable = bridge_on("postgresql://scrivane_firm@127.0.0.1:1/scrivane?connect_timeout=5");
  const auto failed = unreachable->preload(kFirm);
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("The firm's database server cannot be used (the database \"scrivane\" on "
                                "127.0.0.1:1 as scrivane_firm): Could not connect"),
            std::string::npos)
      << failed.error();
  EXPECT_TRUE(std::filesystem::is_empty(config.path())) << "no local file in the server's place";

  // The server's own superuser could step around every rule the page is held to.
  std::string superuser = server.url();
  superuser.replace(superuser.find("scrivane_firm:scrivane-test@"), std::string("scrivane_firm:scrivane-test@").size(),
                    "postgres@");
  auto mighty = bridge_on(testing::in_schema(superuser, schema));
  const auto refused = mighty->preload(kFirm);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("it signs in as a superuser"), std::string::npos) << refused.error();
  const auto tables = session->core_select_text(
      "SELECT count(*) AS n FROM information_schema.tables WHERE table_schema = '" + schema + "'", Json::array());
  ASSERT_TRUE(tables.ok());
  EXPECT_EQ(tables.value(), R"([{"n":0}])") << "nothing migrated as the superuser";
}

// A desk starts only on a schema prepared for this version, signing in as a
// role that owns none of it; the owner refuses to give the desks' rights to
// a role that could act as the owner. Each failure names what to do.
// A trigger or a view planted in the firm's schema with another tool (by
// whoever holds the owner's password) stops a desk's start, as on the file.
TEST_F(FirmServer, APlantedTriggerOrViewStopsTheStart) {
  prepare();
  const std::string desk_url = testing::in_schema(server.url(), schema);
  ASSERT_TRUE(bridge_on(desk_url)->preload(kFirm).ok()) << "the schema as prepared starts";
  const std::string altered =
      "The database was altered outside Scrivane: it holds what Scrivane's schema does not define (%s). Scrivane left "
      "it as it was. To recover, restore the firm's database on the server from its last backup.";
  const std::pair<std::string, std::string> planted[] = {
      {"CREATE FUNCTION rewrite() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$; "
       "CREATE TRIGGER rewrite BEFORE INSERT ON firm_config FOR EACH ROW EXECUTE FUNCTION rewrite()",
       "trigger rewrite"},
      {"CREATE VIEW names AS SELECT id FROM cases", "view names"},
  };
  for (const auto& [script, named] : planted) {
    ASSERT_TRUE(session->run_script(script).ok()) << script;
    const auto started = bridge_on(desk_url)->preload(kFirm);
    ASSERT_FALSE(started.ok()) << script;
    std::string expected = altered;
    expected.replace(expected.find("%s"), 2, named);
    EXPECT_NE(started.error().find(expected), std::string::npos) << started.error();
    ASSERT_TRUE(
        session->run_script(named.starts_with("view") ? "DROP VIEW names" : "DROP TRIGGER rewrite ON firm_config")
            .ok());
  }
  EXPECT_TRUE(bridge_on(desk_url)->preload(kFirm).ok()) << "the schema starts again once they are gone";
}

TEST_F(FirmServer, StartsOnlyOnAPreparedSchemaAndNeverAsTheTablesOwner) {
  const std::vector<Migration>& all = bundled_postgres_migrations();
  ASSERT_GE(all.size(), 2U);
  const std::string desk_url = testing::in_schema(server.url(), schema);
  // `url` with the desks' user and password replaced by `user_and_password`.
  const auto signing_in_as = [&](const std::string& user_and_password) {
    std::string url = desk_url;
    const std::string desk = server.desk_role() + ":scrivane-test@";
    url.replace(url.find(desk), desk.size(), user_and_password + "@");
    return url;
  };
  const auto start_failure = [&](const std::string& url) {
    const auto started = bridge_on(url)->preload(kFirm);
    return started ? std::string("started") : started.error();
  };
  const auto description_of = [](const std::string& url) { return target_from_url(url).value()->description; };
  const auto not_ready = [&](const std::string& has) {
    return "The firm's database server cannot be used (" + description_of(desk_url) +
           "): the firm's database there is not ready for this version of Scrivane (it needs version " +
           std::to_string(all.back().version) + "; the server has " + has + "). " + kPrepareServerStep + ".";
  };
  const auto table_count = [&] {
    return session->core_select_text("SELECT count(*) AS n FROM pg_tables WHERE schemaname = '" + schema + "'",
                                     Json::array());
  };

  // A login that belongs to the owner role, made by the server's superuser
  // and dropped again whatever happens here.
  auto superuser = PostgresSession::connect(signing_in_as("postgres"));
  ASSERT_TRUE(superuser.ok()) << superuser.error();
  struct Member {
    PostgresSession& superuser;
    std::string name;
    ~Member() { EXPECT_TRUE(superuser.run_script("DROP ROLE IF EXISTS " + name).ok()); }
  } const member{*superuser.value(), "scrivane_member_" + std::to_string(getpid())};
  ASSERT_TRUE(
      member.superuser
          .run_script("CREATE ROLE " + member.name + " LOGIN PASSWORD 'member-test' IN ROLE " + server.owner_role())
          .ok());

  // The owner made the schema and no more.
  EXPECT_EQ(start_failure(desk_url), not_ready("none"));

  // The owner will not make the desks' role a role that is it or can act as it.
  const std::pair<std::string, std::string> refusals[] = {
      {server.owner_role(), "The desks' role \"" + server.owner_role() +
                                "\" is the role that owns the firm's tables, or belongs to it. The desks need a role "
                                "of their own."},
      {member.name,
       "The desks' role \"" + member.name +
           "\" is the role that owns the firm's tables, or belongs to it. The desks need a role of their own."},
      {"no_such_role", "The server has no role \"no_such_role\" for the desks to sign in as."},
  };
  for (const auto& [desk_role, message] : refusals) {
    const auto refused = prepare_server(*session, desk_role, all);
    ASSERT_FALSE(refused.ok()) << desk_role;
    EXPECT_EQ(refused.error(), message);
  }
  ASSERT_TRUE(table_count().ok());
  EXPECT_EQ(table_count().value(), R"([{"n":0}])") << "nothing made for a refused role";

  // Prepared for the version before this one, as for the last release.
  const std::vector<Migration> older(all.begin(), all.end() - 1);
  const auto earlier = prepare_server(*session, server.desk_role(), older);
  ASSERT_TRUE(earlier.ok()) << earlier.error();
  EXPECT_EQ(start_failure(desk_url), not_ready("version " + std::to_string(older.back().version)));

  // This release's step brings only what is new; then the desk starts and works.
  const auto prepared = prepare_server(*session, server.desk_role(), all);
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  EXPECT_EQ(prepared.value().applied, std::vector<int>{all.back().version});
  auto bridge = bridge_on(desk_url);
  ASSERT_TRUE(bridge->preload(kFirm).ok());
  const auto written = wait_for([&](ipc::Reply reply) {
    bridge->execute(kFirm, "INSERT INTO firm_config (key, value) VALUES ('k', 'v')", Json::array(), std::move(reply));
  });
  ASSERT_TRUE(written.ok()) << written.error();

  // Whoever can act as the owner is refused as a desk, on the same schema.
  const std::string as_owner = testing::in_schema(server.owner_url(), schema);
  const std::string owns_tables =
      "): it signs in as the role that owns the firm's tables. The desks sign in as a role of their own, which can "
      "change the firm's rows but not its tables or its audit log.";
  EXPECT_EQ(start_failure(as_owner),
            "The firm's database server cannot be used (" + description_of(as_owner) + owns_tables);
  const std::string as_member = signing_in_as(member.name + ":member-test");
  EXPECT_EQ(start_failure(as_member),
            "The firm's database server cannot be used (" + description_of(as_member) + owns_tables);
}

}  // namespace
}  // namespace scrivane::sql

namespace scrivane::sql {
namespace {

// `url` with its user and password and its database replaced.
std::string elsewhere(std::string url, const std::string& user_and_password, const std::string& database) {
  const auto scheme_end = url.find("://") + 3;
  url.replace(scheme_end, url.find('@') - scheme_end, user_and_password);
  const auto path = url.find("@/") + 2;
  url.replace(path, url.find('?') - path, database);
  return url;
}

// The case search's index needs pg_trgm in the firm's database, which only
// the server's administrator can add: until then the preparing step and
// every desk say so, and once it is there both go on.
TEST_F(FirmServer, AFirmDatabaseWithoutTheTrigramExtensionSaysWhatTheAdministratorDoes) {
  const std::string plain = "scrivane_plain_" + std::to_string(getpid());
  auto superuser = PostgresSession::connect(elsewhere(server.url(), "postgres", "postgres"));
  ASSERT_TRUE(superuser.ok()) << superuser.error();
  struct Dropped {
    PostgresSession& superuser;
    std::string name;
    ~Dropped() { EXPECT_TRUE(superuser.run_script("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").ok()); }
  } const dropped{*superuser.value(), plain};
  ASSERT_TRUE(dropped.superuser.run_script("CREATE DATABASE " + plain + " OWNER " + server.owner_role()).ok());
  ASSERT_TRUE(dropped.superuser.run_script("GRANT CONNECT ON DATABASE " + plain + " TO " + server.desk_role()).ok());

  const std::string owner_url = elsewhere(server.owner_url(), server.owner_role() + ":scrivane-owner-test", plain);
  const std::string desk_url = elsewhere(server.url(), server.desk_role() + ":scrivane-test", plain);
  auto owner = PostgresSession::connect(owner_url);
  ASSERT_TRUE(owner.ok()) << owner.error();
  const auto refused = prepare_server(*owner.value(), server.desk_role(), bundled_postgres_migrations());
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("the pg_trgm extension is not installed in this database, and the case search "
                                 "needs it. An administrator of the server runs CREATE EXTENSION pg_trgm; in the "
                                 "firm's database once, then prepares the server again."),
            std::string::npos)
      << refused.error();
  const auto started = bridge_on(desk_url)->preload(kFirm);
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.error().find("the firm's database there lacks the pg_trgm extension, which the audit log's case "
                                 "search needs. An administrator of the server runs CREATE EXTENSION pg_trgm; in the "
                                 "firm's database once, then prepares the server for this version."),
            std::string::npos)
      << started.error();

  auto in_plain = PostgresSession::connect(elsewhere(server.url(), "postgres", plain));
  ASSERT_TRUE(in_plain.ok()) << in_plain.error();
  ASSERT_TRUE(in_plain.value()->run_script("CREATE EXTENSION pg_trgm").ok());
  const auto prepared = prepare_server(*owner.value(), server.desk_role(), bundled_postgres_migrations());
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  EXPECT_TRUE(bridge_on(desk_url)->preload(kFirm).ok());
}

}  // namespace
}  // namespace scrivane::sql
