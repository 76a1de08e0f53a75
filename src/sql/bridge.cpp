#include "sql/bridge.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "crash_reporter/crash_hook.h"
#include "crash_reporter/crash_record.h"
#include "sql/connection.h"

namespace scrivane::sql {
namespace {

// A web page names the database; it must never be able to name a path, so
// only a plain file name inside the configuration directory is accepted.
Result<std::string> file_name_of(const std::string& url) {
  constexpr std::string_view kScheme = "sqlite:";
  const auto invalid = [&url] { return fail("Invalid database URL: " + url); };
  if (!url.starts_with(kScheme)) return invalid();
  std::string name = url.substr(kScheme.size());
  constexpr std::string_view kSeparators("/\\\0", 3);
  if (name.empty() || name == "." || name == ".." || name.find_first_of(kSeparators) != std::string::npos)
    return invalid();
  return name;
}

std::string not_loaded(const std::string& db) {
  return "Database " + db + " is not loaded.";
}

}  // namespace

struct Bridge::Impl {
  using Job = std::function<void()>;

  std::filesystem::path config_dir;
  std::vector<MigrationSet> migrations_by_url;

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;   // guarded by mutex
  bool stopping = false;  // guarded by mutex

  std::map<std::string, Connection> connections;  // touched by the worker thread only
  std::thread worker;

  void run_worker();
  template <typename T>
  void post(std::function<Result<T>()> body, std::function<void(Result<T>)> reply);

  Result<Json> open(const std::string& url);
  Result<Json> execute(const std::string& db, const std::string& query, const Json& values);
  Result<std::string> select(const std::string& db, const std::string& query, const Json& values);
  Result<Json> close(const std::string& db);
  sqlite3* find(const std::string& db) const;
};

void Bridge::Impl::run_worker() {
  const crash::ThreadSignalStack signal_stack;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex);
      wake.wait(lock, [this] { return stopping || !jobs.empty(); });
      if (jobs.empty()) break;  // stopping, and everything queued has run
      job = std::move(jobs.front());
      jobs.pop_front();
    }
    job();
  }
  connections.clear();
}

// Queues `body`; its result goes to `reply` on the worker. Neither an exception
// from the body nor one from the reply may end the worker, which serves every
// later caller.
template <typename T>
void Bridge::Impl::post(std::function<Result<T>()> body, std::function<void(Result<T>)> reply) {
  Job job = [body = std::move(body), reply = std::move(reply)] {
    Result<T> outcome = fail("The SQL bridge failed.");
    try {
      outcome = body();
    } catch (const std::exception& error) {
      crash::record_escaped_exception("scrivane::sql::Bridge worker", error.what());
      outcome = fail(error.what());
    } catch (...) {
      crash::record_escaped_exception("scrivane::sql::Bridge worker", crash::kNonTextPayload);
    }
    try {
      reply(std::move(outcome));
    } catch (const std::exception& error) {
      crash::record_escaped_exception("scrivane::sql::Bridge reply", error.what());
    } catch (...) {
      crash::record_escaped_exception("scrivane::sql::Bridge reply", crash::kNonTextPayload);
    }
  };
  {
    std::lock_guard lock(mutex);
    if (!stopping) {
      jobs.push_back(std::move(job));
      wake.notify_one();
      return;
    }
  }
  reply(fail("The SQL bridge has shut down."));
}

Result<Json> Bridge::Impl::open(const std::string& url) {
  auto name = file_name_of(url);
  if (!name) return fail(name.error());
  if (connections.contains(url)) return Json(url);

  std::error_code error;
  std::filesystem::create_directories(config_dir, error);
  if (error)
    return fail("Could not create the configuration directory " + config_dir.string() + ": " + error.message());

  auto connection = open_connection(config_dir / name.value());
  if (!connection) return fail(connection.error());
  for (const MigrationSet& set : migrations_by_url) {
    if (set.url != url) continue;
    auto report = apply_migrations(connection.value().get(), set.migrations);
    if (!report) return fail(report.error());  // the connection closes here and is not kept
  }
  connections.emplace(url, std::move(connection).value());
  return Json(url);
}

sqlite3* Bridge::Impl::find(const std::string& db) const {
  const auto found = connections.find(db);
  return found == connections.end() ? nullptr : found->second.get();
}

Result<Json> Bridge::Impl::execute(const std::string& db, const std::string& query, const Json& values) {
  sqlite3* connection = find(db);
  if (connection == nullptr) return fail(not_loaded(db));
  auto statement = prepare_single(connection, query);
  if (!statement) return fail(statement.error());
  SCRIVANE_TRY(bind_values(statement.value().get(), values));

  // Read right after this statement's last step, on the one thread that runs
  // statements, so the counts cannot come from an interleaved caller. A
  // statement that changed nothing (a SELECT, a CREATE) reports 0 rather than
  // the count left over from an earlier write.
  const sqlite3_int64 total_before = sqlite3_total_changes64(connection);
  SCRIVANE_TRY(step_to_end(statement.value().get()));
  ExecuteOutcome outcome;
  outcome.rows_affected = sqlite3_total_changes64(connection) == total_before ? 0 : sqlite3_changes64(connection);
  outcome.last_insert_id = sqlite3_last_insert_rowid(connection);
  return Json{{"rowsAffected", outcome.rows_affected}, {"lastInsertId", outcome.last_insert_id}};
}

Result<std::string> Bridge::Impl::select(const std::string& db, const std::string& query, const Json& values) {
  sqlite3* connection = find(db);
  if (connection == nullptr) return fail(not_loaded(db));
  auto statement = prepare_single(connection, query);
  if (!statement) return fail(statement.error());
  SCRIVANE_TRY(bind_values(statement.value().get(), values));
  return collect_rows_text(statement.value().get());
}

Result<Json> Bridge::Impl::close(const std::string& db) {
  if (connections.erase(db) == 0) return fail(not_loaded(db));
  return Json(nullptr);
}

Bridge::Bridge(std::filesystem::path config_dir, std::vector<MigrationSet> migrations_by_url)
    : impl_(std::make_unique<Impl>()) {
  impl_->config_dir = std::move(config_dir);
  impl_->migrations_by_url = std::move(migrations_by_url);
  impl_->worker = std::thread([impl = impl_.get()] { impl->run_worker(); });
}

Bridge::~Bridge() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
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

void Bridge::close(std::string db, ipc::Reply reply) {
  impl_->post<Json>([impl = impl_.get(), db = std::move(db)] { return impl->close(db); }, std::move(reply));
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

  dispatcher.add("sql:load", {{"db", ArgType::String}},
                 [this, text](const Json& args, ipc::Reply reply) { load(text(args, "db"), std::move(reply)); });
  dispatcher.add("sql:execute", statement_args, [this, text, values](const Json& args, ipc::Reply reply) {
    execute(text(args, "db"), text(args, "query"), values(args), std::move(reply));
  });
  dispatcher.add_text("sql:select", statement_args, [this, text, values](const Json& args, ipc::TextReply reply) {
    select_text(text(args, "db"), text(args, "query"), values(args), std::move(reply));
  });
  dispatcher.add("sql:close", {{"db", ArgType::String}},
                 [this, text](const Json& args, ipc::Reply reply) { close(text(args, "db"), std::move(reply)); });
}

}  // namespace scrivane::sql
