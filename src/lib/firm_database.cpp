/*
 * Turns the page's requests about where the firm's data lives into work for the sql layer, and
 * does the same for one terminal command. An op reads its JSON arguments into an address and a
 * password, then passes blocking work to the bridge, which runs it with or without the firm's open
 * file. The one Reply of a call moves from callback to callback, and whichever step fails answers
 * it and ends the chain. Steps that change the saved choice come last, after the checks and the
 * person's yes, so an early end leaves this desk where it was.
 */
#include "lib/firm_database.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <string_view>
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

// The test and use ops take these as they stand, and kOwnerArgs extends them. A password left out
// becomes an empty string in password_of.
const std::vector<ipc::ArgSpec> kAddressArgs = {
    {"host", ArgType::String}, {"port", ArgType::Number}, {"database", ArgType::String},
    {"user", ArgType::String}, {"tls", ArgType::String},  {"password", ArgType::String, Presence::Optional}};

// A port that is not a whole number from 1 to 65535 becomes 0 rather than being rounded: 5432
// stays 5432, while 5432.5 and 70000 both give 0.
sql::ServerAddress address_of(const Json& args) {
  const double port = args.at("port").get<double>();
  // The range is tested first because converting a double that does not fit an int is undefined.
  // The conversion there and back then finds fractions: 5432.5 becomes 5432, which no longer
  // equals it.
  const bool whole = port >= 1 && port <= 65535 && static_cast<double>(static_cast<int>(port)) == port;
  return {args.at("host").get<std::string>(), whole ? static_cast<int>(port) : 0,
          args.at("database").get<std::string>(), args.at("user").get<std::string>(),
          args.at("tls").get<std::string>()};
}

// The owner role's name and password, typed for this one call and kept nowhere.
const std::vector<ipc::ArgSpec> kOwnerArgs = [] {
  // kAddressArgs must stay above this list: constants of one source file are initialised from top
  // to bottom, and this copies it at start.
  std::vector<ipc::ArgSpec> args = kAddressArgs;
  args.push_back({"ownerUser", ArgType::String});
  args.push_back({"ownerPassword", ArgType::String});
  return args;
}();

// A password that is absent, null or of another type gives the same empty string as one typed
// empty, so callers cannot tell these apart.
std::string password_of(const Json& args) {
  const auto found = args.find("password");
  return found == args.end() || !found->is_string() ? "" : found->get<std::string>();
}

// The keys are those address_of reads, so a page can send a saved address back as it got it. The
// password is no part of the address and so cannot slip into a reply here.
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
  // Signing in is not enough. The role is checked before the session is handed out, so callers do
  // not get one whose role was refused; that session is destroyed on this return.
  if (auto role = sql::check_firm_role(*session.value()); !role)
    return fail("The server cannot be used: " + role.error());
  return session;
}

// A session of the owner role on the server of `address`.
Result<std::unique_ptr<sql::PostgresSession>> connect_as_owner(const sql::ServerAddress& address, const Json& args,
                                                               const std::filesystem::path& config_dir) {
  const std::string owner = args.at("ownerUser").get<std::string>();
  if (owner.empty()) return fail("Type the name of the role that owns the firm's database.");
  // The target is first built for the desk's own role, without the password given in the call.
  // as_role then puts the owner's name and password in its place.
  auto desk = sql::target_from_address(address, config_dir / sql::kPasswordFile);
  if (!desk) return fail(desk.error());
  auto target = sql::as_role(desk.value(), owner, args.at("ownerPassword").get<std::string>());
  if (!target) return fail(target.error());
  // Unlike connect_to, this makes no check_firm_role call: the session belongs to the owner role,
  // not to the role the desks work as.
  return sql::PostgresSession::connect(target.value().conninfo);
}

// The desk's own session on `address`, as the bridge will check it at start.
Result<void> check_desk_on(const sql::ServerAddress& address, const std::string& password,
                           const std::filesystem::path& config_dir) {
  auto session = connect_to(address, password, config_dir);
  if (!session) return fail(session.error());
  // This comes on top of the role check in connect_to and takes the migrations bundled with this
  // program. The session serves the check alone and ends with this function.
  if (auto desk = sql::check_desk(*session.value(), sql::bundled_postgres_migrations()); !desk)
    return fail("The server cannot be used: " + desk.error());
  return {};
}

// An empty list is a success too: the server needed no migration.
Json applied_json(const sql::MigrationReport& report) {
  return Json{{"applied", report.applied}};
}

// What a page may learn of an address it names: that a PostgreSQL server
// answered there, or libpq's reason why not. The bytes a peer of another kind
// sent back (an HTTP or SSH banner's first letter, a message type) never
// reach it: libpq quotes them in a few of its reasons, which are replaced.
std::string connection_reason(const std::string& message) {
  // These are fragments, looked for anywhere in the message, because the text around them varies.
  // A libpq reason that quotes the peer in other words needs its own entry here.
  static constexpr std::string_view kQuotingPeer[] = {"invalid response to SSL negotiation",
                                                      "invalid response to GSSAPI negotiation",
                                                      "expected authentication request from server",
                                                      "message type 0x",
                                                      "unexpected message from server",
                                                      "invalid protocol negotiation message"};
  // On a match the whole message is replaced, not just the quoted part, so nothing around the
  // marker gets through either.
  for (std::string_view marker : kQuotingPeer)
    if (message.find(marker) != std::string::npos) return "what answered there is not a PostgreSQL server.";
  // test_server puts its own "Could not connect: " in front, so the session's longer prefix goes
  // first. "Could not connect to the database server: timeout expired" is shown as "Could not
  // connect: timeout expired".
  constexpr std::string_view kPrefix = "Could not connect to the database server: ";
  std::string reason = message.starts_with(kPrefix) ? message.substr(kPrefix.size()) : message;
  // Line breaks and other control characters become spaces, which makes a message of several lines
  // one line. The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
  // there, count as below 0x20 and be blanked.
  for (char& c : reason)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return reason;
}

// One test at a time, and at most one a second: the test may knock on any
// address the page names, so it is no way to sweep the machine's ports.
class TestGate {
 public:
  // A caller let in must call leave() once, or later tests stay refused; a caller turned away must
  // not. The second is counted from the start of the last test admitted: after one from 0 s to 0.2
  // s, a try at 0.7 s is refused and one at 1 s is let in. Refused tries do not push the time
  // back.
  Result<void> enter() {
    const std::lock_guard lock(mutex_);
    if (running_) return fail("A connection test is already running.");
    const auto now = std::chrono::steady_clock::now();
    // tested_ keeps the first test from being measured against an unset last_, which is the
    // clock's epoch and could lie less than a second back. The steady clock is not moved by
    // changes to the system time.
    if (tested_ && now - last_ < std::chrono::seconds(1)) return fail("Wait a second before testing again.");
    running_ = tested_ = true;
    last_ = now;
    return {};
  }
  // last_ stays as it is, so a quick test still has to wait out its second.
  void leave() {
    const std::lock_guard lock(mutex_);
    running_ = false;
  }

 private:
  std::mutex mutex_;
  bool running_ = false;
  bool tested_ = false;
  std::chrono::steady_clock::time_point last_;
};

// This goes no further than connecting: it leaves out the role and desk checks of the use op, so a
// server that passes here can still be refused there. Errors in building the target are passed on
// unchanged; only those of the connection go through connection_reason.
Result<Json> test_server(const sql::ServerAddress& address, const std::string& password,
                         const std::filesystem::path& config_dir) {
  auto target = sql::target_from_address(address, config_dir / sql::kPasswordFile, password);
  if (!target) return fail(target.error());
  auto session = sql::PostgresSession::connect(target.value().conninfo);
  if (!session) return fail("Could not connect: " + connection_reason(session.error()));
  return Json{{"reached", true}};
}

// "host db.firm.example, port 5432, database “scrivane”, signing in as
// scrivane_firm, TLS verify-full": every part of the address, so the person
// sees where the firm's data would go.
std::string server_words(const sql::ServerAddress& address) {
  return "host " + address.host + ", port " + std::to_string(address.port) + ", database “" + address.database +
         "”, signing in as " + address.user + ", TLS " + address.tls;
}

// 3214 as "3,214".
std::string grouped(std::size_t number) {
  const std::string digits = std::to_string(number);
  std::string text;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    // The comma goes where the digits left are a multiple of three. In "3214", position 1 leaves
    // three, giving "3,214". In "214" position 0 does as well, and the first test prevents a
    // leading comma.
    if (at > 0 && (digits.size() - at) % 3 == 0) text += ',';
    text += digits[at];
  }
  return text;
}

// Only exactly 1 takes the singular: "0 rows", "1 row", "3,214 rows".
std::string counted(std::size_t number, const char* one, const char* many) {
  return grouped(number) + " " + (number == 1 ? one : many);
}

// The tally is taken before the question and the copy begins after the yes, so the counts are
// those at the time of asking.
shell::Confirmation move_question(const sql::ServerAddress& address, const sql::FileTally& tally) {
  return {"Copy this computer's firm data — " + counted(tally.tables, "table", "tables") + ", " +
              counted(tally.rows, "row", "rows") + " — to the server at " + address.host + "?",
          "The server: " + server_words(address) +
              ".\n\nEvery table is copied there, the roster's PIN hashes and the clients' details included, and this "
              "desk uses that server from its next start.",
          "Copy to the _server"};
}

shell::Confirmation use_question(const sql::ServerAddress& address) {
  return {"Use the firm's database on the server at " + address.host + " from the next start?",
          "The server: " + server_words(address) +
              ".\n\nThis desk then reads and writes the firm's data there, not in this computer's file.",
          "Use this _server"};
}

// The address here is the saved one that the desk is about to leave, not one the page sent.
shell::Confirmation file_question(const sql::ServerAddress& address) {
  return {"Go back to this computer's own file from the next start?",
          "This desk stops using the firm's database on the server (" + server_words(address) +
              ").\n\nThe file holds the firm's data as it was when this desk last used it: what was entered on the "
              "server since is not in it.",
          "Use this computer's _file"};
}

// Runs `then` once the person said yes; answers kNotConfirmed otherwise.
void after_yes(const shell::Confirm& confirm, const shell::Confirmation& question, ipc::Reply reply,
               std::function<void(ipc::Reply)> then) {
  // The callback owns the reply and the next step, since the answer may come after this function
  // has returned. It must be called once: either branch uses up the reply, and a second call would
  // find it moved from.
  confirm(question, [reply = std::move(reply), then = std::move(then)](bool yes) mutable {
    if (!yes) return reply(fail(kNotConfirmed));
    then(std::move(reply));
  });
}

// Runs `work` on the bridge's worker and hands its value to `next`; a failure
// is the reply.
void then_on_worker(sql::Bridge& bridge, std::function<Result<Json>()> work, ipc::Reply reply,
                    std::function<void(Json, ipc::Reply)> next) {
  // On success the reply goes on to `next` unanswered, so `next` must answer it or pass it
  // further; otherwise the page waits for good.
  bridge.on_worker(std::move(work), [reply = std::move(reply), next = std::move(next)](Result<Json> done) mutable {
    if (!done) return reply(fail(done.error()));
    next(std::move(done).value(), std::move(reply));
  });
}

// Moves the firm's file to the server of `address` as its owner, then checks
// the desks' role there and saves the server as this desk's.
Result<Json> move_file(sqlite3* file, const sql::ServerAddress& address, const std::string& password, const Json& args,
                       const std::filesystem::path& config_dir) {
  // The order carries the rule that the choice is saved last. A failure in connecting, moving or
  // checking returns before save_address, and the desk's saved choice stays as it was.
  auto owner = connect_as_owner(address, args, config_dir);
  if (!owner) return fail(owner.error());
  auto moved = sql::move_to_server(file, *owner.value(), address.user, sql::bundled_postgres_migrations());
  if (!moved) return fail(moved.error());
  // The move ran as the owner, which says nothing about the desk's role. This signs in the way the
  // desk will, after the copy is made but before the desk is switched to it.
  SCRIVANE_TRY(check_desk_on(address, password, config_dir));
  SCRIVANE_TRY(sql::save_address(config_dir, address, password));
  Json tables = Json::array();
  for (const sql::MovedTable& table : moved.value())
    tables.push_back({{"name", table.name}, {"rows", table.rows}, {"digest", table.digest}});
  return tables;
}

}  // namespace

// There are three outcomes: a failure, a success holding no server, which means the desk's own
// file, and a success holding one. Callers must test the result before the optional inside it.
Result<std::optional<sql::ServerDatabase>> firm_server_database(const std::filesystem::path& config_dir) {
  auto target = sql::chosen_server(config_dir);
  if (!target) return fail(target.error());
  if (!target.value()) return std::optional<sql::ServerDatabase>();
  // The server is bound to the same URL under which the move op asks the bridge for the file, so
  // the URL stays the same whichever of the two holds the data.
  return std::optional<sql::ServerDatabase>(sql::ServerDatabase{
      build_settings::kDatabaseUrl, std::move(*target.value()), sql::bundled_postgres_migrations()});
}

// The handlers keep a reference to the bridge, which must therefore outlive them and their pending
// callbacks. The folder and `confirm` are copied.
void register_firm_database_ops(ipc::Dispatcher& dispatcher, sql::Bridge& bridge,
                                const std::filesystem::path& config_dir, shell::Confirm confirm) {
  dispatcher.add_sync("firm_database:get", {}, [config_dir](const Json&) -> Result<Json> {
    auto saved = sql::saved_address(config_dir);
    if (!saved) return fail(saved.error());
    // A variable that is set but empty counts as no override. The saved address is reported either
    // way, so the two values are independent.
    const char* overridden = std::getenv(sql::kDatabaseUrlVariable);
    return Json{{"saved", saved.value() ? address_json(*saved.value()) : Json(nullptr)},
                {"overridden", overridden != nullptr && *overridden != '\0'}};
  });
  // One gate serves all calls of the test op. Shared ownership keeps it alive for a test still
  // under way, whose callback has to call leave().
  auto gate = std::make_shared<TestGate>();
  dispatcher.add("firm_database:test", kAddressArgs, [&bridge, config_dir, gate](const Json& args, ipc::Reply reply) {
    // A refused call returns without leave(), as the gate belongs to the test that is running.
    if (auto entered = gate->enter(); !entered) return reply(fail(entered.error()));
    // The arguments are read now and captured by value, because the worker may run after this
    // handler has returned.
    bridge.on_worker([address = address_of(args), password = password_of(args),
                      config_dir] { return test_server(address, password, config_dir); },
                     [gate, reply = std::move(reply)](Result<Json> tested) {
                       // The gate opens before the reply goes out, so a page that reacts at once
                       // is not told that a test is still running. This happens for a failed test
                       // as well.
                       gate->leave();
                       reply(std::move(tested));
                     });
  });
  // The steps are a check on the worker, the question, then saving on the worker. The address and
  // password are copied into each step, so what is saved is exactly what was checked and named in
  // the question.
  dispatcher.add("firm_database:use", kAddressArgs, [&bridge, config_dir, confirm](const Json& args, ipc::Reply reply) {
    const sql::ServerAddress address = address_of(args);
    const std::string password = password_of(args);
    then_on_worker(
        bridge,
        [address, password, config_dir]() -> Result<Json> {
          // A password that cannot be kept is refused before any connection is made, since the
          // last step has to store it.
          SCRIVANE_TRY(sql::check_password_kept(password));
          SCRIVANE_TRY(check_desk_on(address, password, config_dir));
          return Json(nullptr);
        },
        std::move(reply),
        [&bridge, address, password, config_dir, confirm](Json, ipc::Reply checked) {
          after_yes(confirm, use_question(address), std::move(checked),
                    [&bridge, address, password, config_dir](ipc::Reply confirmed) {
                      bridge.on_worker(
                          [address, password, config_dir]() -> Result<Json> {
                            SCRIVANE_TRY(sql::save_address(config_dir, address, password));
                            return Json(nullptr);
                          },
                          std::move(confirmed));
                    });
        });
  });
  dispatcher.add("firm_database:use_file", {}, [&bridge, config_dir, confirm](const Json&, ipc::Reply reply) {
    auto saved = sql::saved_address(config_dir);
    if (!saved) return reply(fail(saved.error()));
    // Already this computer's file: there is nothing to decide.
    if (!saved.value()) return reply(Json(nullptr));
    // The address was read just above, so the question names the server in use by the saved
    // choice.
    after_yes(confirm, file_question(*saved.value()), std::move(reply), [&bridge, config_dir](ipc::Reply confirmed) {
      bridge.on_worker(
          [config_dir]() -> Result<Json> {
            SCRIVANE_TRY(sql::forget_address(config_dir));
            return Json(nullptr);
          },
          std::move(confirmed));
    });
  });
  // No question is asked, because this leaves the desk's saved choice alone: it changes the server
  // and writes nothing to the configuration folder.
  dispatcher.add("firm_database:prepare", kOwnerArgs, [&bridge, config_dir](const Json& args, ipc::Reply reply) {
    bridge.on_worker(
        [address = address_of(args), args, config_dir]() -> Result<Json> {
          SCRIVANE_TRY(sql::check_address(address));
          auto owner = connect_as_owner(address, args, config_dir);
          if (!owner) return fail(owner.error());
          // The session is the owner's, while address.user names the role that is to receive the
          // desks' rights.
          auto prepared = sql::prepare_server(*owner.value(), address.user, sql::bundled_postgres_migrations());
          if (!prepared) return fail(prepared.error());
          return applied_json(prepared.value());
        },
        std::move(reply));
  });
  dispatcher.add("firm_database:move", kOwnerArgs, [&bridge, config_dir, confirm](const Json& args, ipc::Reply reply) {
    const sql::ServerAddress address = address_of(args);
    const std::string password = password_of(args);
    // Refused before the person is asked: the move ends by saving the password.
    if (auto checked = sql::check_address(address); !checked) return reply(fail(checked.error()));
    if (auto kept = sql::check_password_kept(password); !kept) return reply(fail(kept.error()));
    // The file is visited twice, once to count and once to copy, with the question in between. The
    // sqlite3 pointer is used only inside each visit and is not held while the person decides.
    bridge.with_file(
        build_settings::kDatabaseUrl,
        [](sqlite3* file) -> Result<Json> {
          auto tally = sql::tally_firm_file(file);
          if (!tally) return fail(tally.error());
          return Json{{"tables", tally.value().tables}, {"rows", tally.value().rows}};
        },
        [&bridge, address, password, args, config_dir, confirm,
         reply = std::move(reply)](Result<Json> tallied) mutable {
          if (!tallied) return reply(fail(tallied.error()));
          // The tally crossed from the worker as JSON, the form its results take, so these keys
          // must match those written in the callback above.
          const sql::FileTally tally{tallied.value().at("tables").get<std::size_t>(),
                                     tallied.value().at("rows").get<std::size_t>()};
          after_yes(confirm, move_question(address, tally), std::move(reply),
                    [&bridge, address, password, args, config_dir](ipc::Reply confirmed) {
                      // `args` has travelled this far because move_file needs the owner's name and
                      // password, which are read from it only now.
                      bridge.with_file(
                          build_settings::kDatabaseUrl,
                          [address, password, args, config_dir](sqlite3* file) {
                            return move_file(file, address, password, args, config_dir);
                          },
                          std::move(confirmed));
                    });
        });
  });
}

namespace {

// One line of `in`, with the terminal's echo off while it is typed when `hide`.
std::string read_line(std::istream& in, bool hide) {
  termios saved{};
  // Echo is touched only if standard input is a terminal and its settings could be read. Otherwise
  // `saved` would still be all zeros, and restoring it would spoil the terminal.
  const bool hidden = hide && ::isatty(STDIN_FILENO) != 0 && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (hidden) {
    termios quiet = saved;
    // Only ECHO is cleared, so line editing such as backspace keeps working.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  // End of input with nothing read gives an empty line, the same as pressing Enter.
  std::getline(in, line);
  if (hidden) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  // Input with Windows line ends leaves a carriage return after getline, which would otherwise
  // become part of the name or password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

// Follows the prepare op, but takes the address from the desk's current choice and asks for the
// owner in the terminal. The saved choice is not changed.
int prepare_server_command(const std::filesystem::path& config_dir, std::istream& in, std::ostream& out) {
  const auto stop = [&out](const std::string& why) {
    out << "The server was not prepared: " << why << "\n";
    return 1;
  };
  auto desk = sql::chosen_server(config_dir);
  if (!desk) return stop(desk.error());
  if (!desk.value()) return stop("this desk keeps the firm's database in its own file, not on a server.");
  const sql::ServerTarget& target = *desk.value();
  // This role is the one prepare_server gives the desks' rights to, so an address without it
  // cannot be used even though the owner signs in under another name.
  if (target.user.empty()) return stop("the desk's address names no role to sign in as.");
  out << "Preparing " << target.description << " for this version of Scrivane.\n"
      << "Name of the role that owns the firm's database: " << std::flush;
  const std::string owner_user = read_line(in, false);
  if (owner_user.empty()) return stop("no owner role was named.");
  out << "Its password (not shown, not kept): " << std::flush;
  const std::string owner_password = read_line(in, true);
  // With echo off the person's Enter is not shown either, so the line break is printed here.
  out << "\n";
  auto owner_target = sql::as_role(target, owner_user, owner_password);
  if (!owner_target) return stop(owner_target.error());
  auto owner = sql::PostgresSession::connect(owner_target.value().conninfo);
  if (!owner) return stop(owner.error());
  auto prepared = sql::prepare_server(*owner.value(), target.user, sql::bundled_postgres_migrations());
  if (!prepared) return stop(prepared.error());
  // No applied migrations means the server was up to date, and that still ends with status 0.
  out << "The server is ready for this version" << (prepared.value().applied.empty() ? " (it already was)" : "")
      << "; the desks sign in as " << target.user << ".\n";
  return 0;
}

}  // namespace scrivane
