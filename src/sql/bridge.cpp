#include "sql/bridge.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "crash_reporter/crash_hook.h"
#include "crash_reporter/crash_record.h"
#include "sql/connection.h"
#include "sql/move_to_server.h"
#include "sql/postgres_session.h"
#include "sql/server_roles.h"
#include "sql/statement_guard.h"

namespace scrivane::sql {
namespace {

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view end = text.substr(text.size() - suffix.size());
  for (std::size_t at = 0; at < suffix.size(); ++at) {
    const char c = end[at];
    const char lowered = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lowered != suffix[at]) return false;
  }
  return true;
}

// SQLite keeps a database's journal, WAL and shared-memory index beside it
// under these suffixes, and a super-journal as "-mj" and eight hex digits.
// Opened as a database of its own, such a file would be read or rewritten
// behind the back of the database it belongs to.
bool names_side_file(std::string_view name) {
  for (std::string_view suffix : {"-journal", "-wal", "-shm"})
    if (ends_with_ignoring_case(name, suffix)) return true;
  constexpr std::size_t kSuperJournalTail = 3 + 8;  // "-mj" and eight hex digits
  if (name.size() < kSuperJournalTail) return false;
  const std::string_view tail = name.substr(name.size() - kSuperJournalTail);
  if (!ends_with_ignoring_case(tail.substr(0, 3), "-mj")) return false;
  return tail.substr(3).find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// A web page names the database; it must never be able to name a path, a
// special name such as ":memory:", or a live database's side file, so only a
// plain file name inside the configuration directory is accepted.
Result<std::string> file_name_of(const std::string& url) {
  constexpr std::string_view kScheme = "sqlite:";
  constexpr std::size_t kLongestName = 128;
  const auto invalid = [&url] { return fail("Invalid database URL: " + url); };
  if (!url.starts_with(kScheme)) return invalid();
  std::string name = url.substr(kScheme.size());
  if (name.empty() || name.size() > kLongestName || name.front() == '.' || name.front() == '-') return invalid();
  for (const char c : name)
    if (!is_name_character(c)) return invalid();
  if (names_side_file(name)) return invalid();
  return name;
}

std::string not_loaded(const std::string& db) {
  return "Database " + db + " is not loaded.";
}

struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identify(const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

SteadyClock::rep ticks_of(SteadyClock::time_point moment) {
  return moment.time_since_epoch().count();
}

// Steps a write to its end and answers its counts. Read right after its last
// step, on the one thread that runs statements, so the counts cannot come
// from an interleaved caller. A statement that changed nothing (a SELECT, a
// CREATE) reports 0 rather than the count left over from an earlier write.
Result<Json> step_and_count(sqlite3* connection, sqlite3_stmt* statement) {
  const sqlite3_int64 total_before = sqlite3_total_changes64(connection);
  SCRIVANE_TRY(step_to_end(statement));
  ExecuteOutcome outcome;
  outcome.rows_affected = sqlite3_total_changes64(connection) == total_before ? 0 : sqlite3_changes64(connection);
  outcome.last_insert_id = sqlite3_last_insert_rowid(connection);
  return Json{{"rowsAffected", outcome.rows_affected}, {"lastInsertId", outcome.last_insert_id}};
}

// Undoes the open transaction, if SQLite has not already done so (an
// interrupted or failed write can end it by itself).
void roll_back(sqlite3* connection) {
  if (sqlite3_get_autocommit(connection) == 0) sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace

struct Bridge::Impl {
  // One queued call: `run` on the worker, or `cancel` (which answers the
  // caller with kBridgeShutDown) when shutdown comes first.
  struct Job {
    std::function<void()> run;
    std::function<void()> cancel;
  };

  // A file (guard and connection) or the firm's server (session).
  struct OpenDatabase {
    // Declared before the connection so that it outlives it: SQLite calls
    // into the guard until the connection is closed.
    std::unique_ptr<StatementGuard> guard;
    Connection connection;
    std::filesystem::path file;
    std::unique_ptr<PostgresSession> server;
  };

  std::filesystem::path config_dir;
  std::vector<MigrationSet> migrations_by_url;
  BridgeLimits limits;
  std::optional<ServerDatabase> server;

  // When a shutdown stops the running statement, in SteadyClock ticks.
  std::atomic<SteadyClock::rep> stop_at{std::numeric_limits<SteadyClock::rep>::max()};

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;   // guarded by mutex
  bool stopping = false;  // guarded by mutex

  mutable std::mutex files_mutex;
  std::map<std::string, FileIdentity> open_files;  // by URL; guarded by files_mutex

  std::map<std::string, OpenDatabase> databases;  // touched by the worker thread only
  std::thread worker;

  void run_worker();
  bool past_stop() const { return ticks_of(SteadyClock::now()) >= stop_at.load(std::memory_order_relaxed); }
  template <typename T>
  void post(std::function<Result<T>()> body, std::function<void(Result<T>)> reply);

  Result<Json> open(const std::string& url);
  Result<Json> open_server();
  Result<Json> describe(const std::string& db);
  Result<Json> execute(const std::string& db, const std::string& query, const Json& values);
  Result<Json> transaction(const std::string& db, const std::vector<TransactionStatement>& statements);
  Result<std::string> select(const std::string& db, const std::string& query, const Json& values);
  Result<Json> close(const std::string& db);
  Result<void> back_up(const std::filesystem::path& source, const std::filesystem::path& target);
  template <typename T, typename Body>
  Result<T> guarded(const std::string& db, const std::string& query, const Json& values, Body body);
};

void Bridge::Impl::run_worker() {
  const crash::ThreadSignalStack signal_stack;
  for (;;) {
    Job job;
    std::deque<Job> cancelled;
    {
      std::unique_lock lock(mutex);
      wake.wait(lock, [this] { return stopping || !jobs.empty(); });
      if (jobs.empty()) break;  // stopping, and everything queued has run
      if (stopping && past_stop()) {
        cancelled.swap(jobs);
      } else {
        job = std::move(jobs.front());
        jobs.pop_front();
      }
    }
    for (Job& dropped : cancelled) dropped.cancel();
    if (job.run) job.run();
  }
  databases.clear();
}

// Queues `body`; its result goes to `reply` on the worker. Neither an exception
// from the body nor one from the reply may end the worker, which serves every
// later caller.
template <typename T>
void Bridge::Impl::post(std::function<Result<T>()> body, std::function<void(Result<T>)> reply) {
  const auto answer = [](const std::function<void(Result<T>)>& to, Result<T> outcome) {
    try {
      to(std::move(outcome));
    } catch (const std::exception& error) {
      crash::record_escaped_exception("scrivane::sql::Bridge reply", error.what());
    } catch (...) {
      crash::record_escaped_exception("scrivane::sql::Bridge reply", crash::kNonTextPayload);
    }
  };
  auto shared_reply = std::make_shared<std::function<void(Result<T>)>>(std::move(reply));
  Job job;
  job.run = [body = std::move(body), shared_reply, answer] {
    Result<T> outcome = fail("The SQL bridge failed.");
    try {
      outcome = body();
    } catch (const std::exception& error) {
      crash::record_escaped_exception("scrivane::sql::Bridge worker", error.what());
      outcome = fail(error.what());
    } catch (...) {
      crash::record_escaped_exception("scrivane::sql::Bridge worker", crash::kNonTextPayload);
    }
    answer(*shared_reply, std::move(outcome));
  };
  job.cancel = [shared_reply, answer] { answer(*shared_reply, fail(kBridgeShutDown)); };
  {
    std::lock_guard lock(mutex);
    if (!stopping) {
      jobs.push_back(std::move(job));
      wake.notify_one();
      return;
    }
  }
  job.cancel();
}

Result<Json> Bridge::Impl::open(const std::string& url) {
  if (server && url == server->url) return databases.contains(url) ? Json(url) : open_server();
  auto name = file_name_of(url);
  if (!name) return fail(name.error());
  if (databases.contains(url)) return Json(url);

  std::error_code error;
  std::filesystem::create_directories(config_dir, error);
  if (error)
    return fail("Could not create the configuration directory " + config_dir.string() + ": " + error.message());

  const std::filesystem::path file = config_dir / name.value();
  auto connection = open_connection(file);
  if (!connection) return fail(connection.error());
  sqlite3* raw = connection.value().get();
  SCRIVANE_TRY(check_not_damaged(raw, file));
  // Nothing the file holds may run inside, or answer for, the core's own
  // statements: a trigger on the migration ledger, a view in a table's place.
  SCRIVANE_TRY(fire_triggers_and_views(raw, false));
  SCRIVANE_TRY(check_writable(raw, file));
  for (const MigrationSet& set : migrations_by_url) {
    if (set.url != url) continue;
    auto report = apply_migrations(raw, set.migrations);
    if (!report) return fail(report.error());  // the connection closes here and is not kept
  }
  SCRIVANE_TRY(fire_triggers_and_views(raw, true));
  // Only now, after the core's own scripts, does the page's SQL get a say.
  auto guard = std::make_unique<StatementGuard>(limits.statement_time, stop_at);
  SCRIVANE_TRY(guard->install(raw));

  const std::optional<FileIdentity> identity = identify(file);
  if (!identity) return fail("Could not open the database " + file.string() + ": it vanished while opening.");
  {
    std::lock_guard lock(files_mutex);
    open_files[url] = *identity;
  }
  databases.emplace(
      url, OpenDatabase{std::move(guard), std::move(connection).value(), std::filesystem::absolute(file), nullptr});
  return Json(url);
}

Result<Json> Bridge::Impl::open_server() {
  const auto unusable = [this](const std::string& why) {
    return fail("The firm's database server cannot be used (" + server->target.description + "): " + why);
  };
  auto session =
      PostgresSession::connect(server->target.conninfo, {limits.statement_time, limits.result_bytes, &stop_at});
  if (!session) return unusable(session.error());
  // A desk never changes the schema: its role cannot, and the firm's
  // administrator prepares the server for each version as its owner.
  if (auto desk = check_desk(*session.value(), server->migrations); !desk) return unusable(desk.error());
  databases.emplace(server->url, OpenDatabase{nullptr, nullptr, {}, std::move(session).value()});
  return Json(server->url);
}

Result<Json> Bridge::Impl::describe(const std::string& db) {
  const auto found = databases.find(db);
  if (found == databases.end()) return fail(not_loaded(db));
  const OpenDatabase& open = found->second;
  if (open.server) {
    auto size = open.server->core_select_text("SELECT pg_database_size(current_database()) AS size", Json::array());
    if (!size) return fail(size.error());
    const Json rows = Json::parse(size.value());
    return Json{
        {"engine", "postgresql"}, {"location", server->target.description}, {"sizeBytes", rows.at(0).at("size")}};
  }
  auto pages = prepare_single(open.connection.get(),
                              "SELECT page_count * page_size AS size FROM pragma_page_count(), pragma_page_size()");
  if (!pages) return fail(pages.error());
  auto rows = collect_rows(pages.value().get());
  if (!rows) return fail(rows.error());
  return Json{{"engine", "sqlite"}, {"location", open.file.string()}, {"sizeBytes", rows.value().at(0).at("size")}};
}

// Runs one page call on `db` under its guard: the time limit runs from here,
// and a refusal or a stop comes back as the guard's text, not SQLite's.
template <typename T, typename Body>
Result<T> Bridge::Impl::guarded(const std::string& db, const std::string& query, const Json& values, Body body) {
  const auto found = databases.find(db);
  if (found == databases.end()) return fail(not_loaded(db));
  sqlite3* connection = found->second.connection.get();
  StatementGuard& guard = *found->second.guard;
  guard.begin_call();
  Result<T> outcome = [&]() -> Result<T> {
    auto statement = prepare_single(connection, query);
    if (!statement) return fail(statement.error());
    SCRIVANE_TRY(guard.check_kind(statement.value().get()));
    SCRIVANE_TRY(bind_values(statement.value().get(), values));
    guard.begin_steps();
    return body(connection, statement.value().get());
  }();
  guard.end_call();
  if (!outcome) return fail(guard.explain(outcome.error()));
  return outcome;
}

Result<Json> Bridge::Impl::execute(const std::string& db, const std::string& query, const Json& values) {
  if (const auto found = databases.find(db); found != databases.end() && found->second.server)
    return found->second.server->execute(query, values);
  return guarded<Json>(db, query, values, step_and_count);
}

Result<Json> Bridge::Impl::transaction(const std::string& db, const std::vector<TransactionStatement>& statements) {
  const auto found = databases.find(db);
  if (found == databases.end()) return fail(not_loaded(db));
  if (found->second.server) return found->second.server->transaction(statements);
  sqlite3* connection = found->second.connection.get();
  StatementGuard& guard = *found->second.guard;
  // Taken as a writer from the start, so a second program cannot slip a
  // write in between and make this one fail half-way with "database is locked".
  SCRIVANE_TRY(run_script(connection, "BEGIN IMMEDIATE"));
  guard.begin_call();
  guard.hold_transaction(true);
  Json counts = Json::array();
  Result<void> ran = [&]() -> Result<void> {
    for (const TransactionStatement& item : statements) {
      const std::size_t position = counts.size() + 1;
      guard.begin_compiling();
      auto statement = prepare_single(connection, item.query);
      if (!statement) return fail(statement.error());
      SCRIVANE_TRY(guard.check_kind(statement.value().get()));
      SCRIVANE_TRY(bind_values(statement.value().get(), item.values));
      guard.begin_steps();
      auto outcome = step_and_count(connection, statement.value().get());
      if (!outcome) return fail(outcome.error());
      if (item.expect_change && outcome.value()["rowsAffected"] == 0)
        return fail(unchanged_statement_message(position));
      counts.push_back(std::move(outcome).value());
    }
    return {};
  }();
  const std::string failure = ran ? "" : guard.explain(ran.error());
  // Past the page's statements: the commit or rollback must not be stopped
  // by the time limit, which is for runaway statements.
  guard.end_call();
  if (!ran) {
    roll_back(connection);
    return fail(failure);
  }
  auto committed = run_script(connection, "COMMIT");
  if (!committed) {
    roll_back(connection);
    return fail(committed.error());
  }
  return counts;
}

Result<std::string> Bridge::Impl::select(const std::string& db, const std::string& query, const Json& values) {
  if (const auto found = databases.find(db); found != databases.end() && found->second.server)
    return found->second.server->select_text(query, values);
  return guarded<std::string>(db, query, values, [this](sqlite3*, sqlite3_stmt* statement) {
    return collect_rows_text(statement, limits.result_bytes);
  });
}

Result<Json> Bridge::Impl::close(const std::string& db) {
  if (databases.erase(db) == 0) return fail(not_loaded(db));
  std::lock_guard lock(files_mutex);
  open_files.erase(db);
  return Json(nullptr);
}

Result<void> Bridge::Impl::back_up(const std::filesystem::path& source, const std::filesystem::path& target) {
  const std::optional<FileIdentity> wanted = identify(source);
  std::string url;
  {
    std::lock_guard lock(files_mutex);
    for (const auto& [open_url, identity] : open_files)
      if (wanted && identity == *wanted) url = open_url;
  }
  const auto found = databases.find(url);
  if (found == databases.end() || found->second.server)
    return fail("The database " + source.string() + " is not open.");
  return sql::back_up(found->second.connection.get(), target);
}

Bridge::Bridge(std::filesystem::path config_dir, std::vector<MigrationSet> migrations_by_url, BridgeLimits limits,
               std::optional<ServerDatabase> server)
    : impl_(std::make_unique<Impl>()) {
  impl_->config_dir = std::move(config_dir);
  impl_->migrations_by_url = std::move(migrations_by_url);
  impl_->limits = limits;
  impl_->server = std::move(server);
  impl_->worker = std::thread([impl = impl_.get()] { impl->run_worker(); });
}

Bridge::~Bridge() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    impl_->stop_at.store(ticks_of(SteadyClock::now() + impl_->limits.shutdown_grace), std::memory_order_relaxed);
  }
  impl_->wake.notify_one();
  impl_->worker.join();
}

Result<void> Bridge::preload(const std::string& url) {
  // Shared so the promise outlives the worker's use of it even after get() returns.
  auto done = std::make_shared<std::promise<Result<Json>>>();
  auto future = done->get_future();
  load(url, [done](Result<Json> outcome) { done->set_value(std::move(outcome)); });
  Result<Json> outcome = future.get();
  if (!outcome) return fail(outcome.error());
  return {};
}

void Bridge::load(std::string url, ipc::Reply reply) {
  impl_->post<Json>([impl = impl_.get(), url = std::move(url)] { return impl->open(url); }, std::move(reply));
}

void Bridge::execute(std::string db, std::string query, Json values, ipc::Reply reply) {
  impl_->post<Json>([impl = impl_.get(), db = std::move(db), query = std::move(query),
                     values = std::move(values)] { return impl->execute(db, query, values); },
                    std::move(reply));
}

void Bridge::transaction(std::string db, std::vector<TransactionStatement> statements, ipc::Reply reply) {
  impl_->post<Json>([impl = impl_.get(), db = std::move(db),
                     statements = std::move(statements)] { return impl->transaction(db, statements); },
                    std::move(reply));
}

void Bridge::select_text(std::string db, std::string query, Json values, ipc::TextReply reply) {
  impl_->post<std::string>([impl = impl_.get(), db = std::move(db), query = std::move(query),
                            values = std::move(values)] { return impl->select(db, query, values); },
                           std::move(reply));
}

void Bridge::select(std::string db, std::string query, Json values, ipc::Reply reply) {
  select_text(std::move(db), std::move(query), std::move(values), [reply = std::move(reply)](Result<std::string> rows) {
    if (!rows) return reply(fail(rows.error()));
    reply(Json::parse(rows.value()));
  });
}

void Bridge::run_as_core(std::string db, std::string script, ipc::Reply reply) {
  impl_->post<Json>(
      [impl = impl_.get(), db = std::move(db), script = std::move(script)]() -> Result<Json> {
        const auto found = impl->databases.find(db);
        if (found == impl->databases.end()) return fail(not_loaded(db));
        if (found->second.server) {
          SCRIVANE_TRY(found->second.server->run_script(script));
          return Json(nullptr);
        }
        SCRIVANE_TRY(run_script(found->second.connection.get(), script));
        return Json(nullptr);
      },
      std::move(reply));
}

void Bridge::describe(std::string db, ipc::Reply reply) {
  impl_->post<Json>([impl = impl_.get(), db = std::move(db)] { return impl->describe(db); }, std::move(reply));
}

void Bridge::on_worker(std::function<Result<Json>()> work, ipc::Reply reply) {
  impl_->post<Json>(std::move(work), std::move(reply));
}

void Bridge::with_file(std::string db, std::function<Result<Json>(sqlite3*)> work, ipc::Reply reply) {
  impl_->post<Json>(
      [impl = impl_.get(), db = std::move(db), work = std::move(work)]() -> Result<Json> {
        const auto found = impl->databases.find(db);
        if (found == impl->databases.end()) return fail(not_loaded(db));
        if (found->second.server) return fail("The firm's database is on its server, not in a file on this computer.");
        return work(found->second.connection.get());
      },
      std::move(reply));
}

void Bridge::close(std::string db, ipc::Reply reply) {
  impl_->post<Json>([impl = impl_.get(), db = std::move(db)] { return impl->close(db); }, std::move(reply));
}

bool Bridge::is_firm_database(const std::string& url) const {
  if (impl_->server && url == impl_->server->url) return true;
  return std::any_of(impl_->migrations_by_url.begin(), impl_->migrations_by_url.end(),
                     [&url](const MigrationSet& set) { return set.url == url; });
}

bool Bridge::has_open_file(const std::filesystem::path& file) const {
  const std::optional<FileIdentity> wanted = identify(file);
  if (!wanted) return false;
  std::lock_guard lock(impl_->files_mutex);
  for (const auto& [url, identity] : impl_->open_files)
    if (identity == *wanted) return true;
  return false;
}

void Bridge::back_up(std::filesystem::path source, std::filesystem::path target,
                     std::function<void(Result<void>)> done) {
  impl_->post<void>([impl = impl_.get(), source = std::move(source),
                     target = std::move(target)] { return impl->back_up(source, target); },
                    std::move(done));
}

void Bridge::register_ops(ipc::Dispatcher& dispatcher) {
  using ipc::ArgType;
  using ipc::Presence;
  const auto text = [](const Json& args, const char* key) { return args.at(key).get<std::string>(); };
  const auto values = [](const Json& args) {
    const auto found = args.find("values");
    return found == args.end() || found->is_null() ? Json::array() : *found;
  };
  const std::vector<ipc::ArgSpec> statement_args = {
      {"db", ArgType::String}, {"query", ArgType::String}, {"values", ArgType::Array, Presence::Optional}};

  // The page opens the firm's database and nothing else: any other name in
  // the configuration folder is a file of the core's (its settings, the
  // server's password file, the web view's data) or nothing at all, and
  // opening it as a database would damage it or leave an empty file behind.
  dispatcher.add("sql:load", {{"db", ArgType::String}}, [this, text](const Json& args, ipc::Reply reply) {
    const std::string url = text(args, "db");
    if (!is_firm_database(url)) return reply(fail("Only the firm's database can be opened: " + url + " is not it."));
    load(url, std::move(reply));
  });
  dispatcher.add("sql:execute", statement_args, [this, text, values](const Json& args, ipc::Reply reply) {
    execute(text(args, "db"), text(args, "query"), values(args), std::move(reply));
  });
  dispatcher.add("sql:transaction", {{"db", ArgType::String}, {"statements", ArgType::Array}},
                 [this, text](const Json& args, ipc::Reply reply) {
                   auto statements = read_transaction_statements(args.at("statements"));
                   if (!statements) return reply(fail(statements.error()));
                   transaction(text(args, "db"), std::move(statements).value(), std::move(reply));
                 });
  dispatcher.add_text("sql:select", statement_args, [this, text, values](const Json& args, ipc::TextReply reply) {
    select_text(text(args, "db"), text(args, "query"), values(args), std::move(reply));
  });
  dispatcher.add("sql:describe", {{"db", ArgType::String}},
                 [this, text](const Json& args, ipc::Reply reply) { describe(text(args, "db"), std::move(reply)); });
  dispatcher.add("sql:close", {{"db", ArgType::String}},
                 [this, text](const Json& args, ipc::Reply reply) { close(text(args, "db"), std::move(reply)); });
}

}  // namespace scrivane::sql
