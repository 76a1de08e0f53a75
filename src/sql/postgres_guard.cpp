#include "sql/postgres_guard.h"

#include <pg_query.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "sql/page_rules.h"

namespace scrivane::sql {
namespace {

using Json = nlohmann::json;

// The parser writes its tree by recursing once per level of a chain of
// binary operators ("1+1+1…"), about 130 bytes of stack a level: a statement
// of the longest allowed size can need some 70 MB. Short statements parse on
// the caller's stack; longer ones on a thread of their own with room enough.
constexpr std::size_t kInlineStatementBytes = 16 * 1024;
constexpr std::size_t kParserStackBytes = 192 * 1024 * 1024;
// The tree's text runs to some 75 times the statement's; its JSON form in
// memory to ten times that. The application's largest statements (a batch of
// 500 rows given as parameters) stay well under a megabyte of tree.
constexpr std::size_t kLargestTreeBytes = 8 * 1024 * 1024;
// Nesting the application's statements never approach (they reach about 40
// levels); the walk below recurses once a level.
constexpr int kDeepestTree = 1'000;

// What the application's statements call on the server. None takes SQL text,
// reads or writes outside the firm's rows, changes a setting or waits.
constexpr auto kFunctions = std::to_array<std::string_view>({// aggregates
                                                             "count", "sum", "max", "min", "avg",
                                                             // text
                                                             "lower", "upper", "length", "char_length", "octet_length",
                                                             "position", "strpos", "substr", "substring", "replace",
                                                             "btrim", "ltrim", "rtrim", "concat", "left", "right",
                                                             // numbers
                                                             "abs", "round", "greatest", "least",
                                                             // dates kept as ISO-8601 text
                                                             "to_char", "date", "now",
                                                             // what the grammar makes of LIKE … ESCAPE
                                                             "like_escape",
                                                             // conditionals the grammar spells as calls
                                                             "coalesce", "nullif"});

constexpr auto kOperators =
    std::to_array<std::string_view>({"=", "<>", "!=", "<", ">", "<=", ">=", "+", "-", "*", "/", "%", "||", "~~", "!~~",
                                     "~~*", "!~~*", "BETWEEN", "NOT BETWEEN"});

constexpr auto kTypes = std::to_array<std::string_view>({"text", "varchar", "bpchar", "int2", "int4", "int8", "integer",
                                                         "bigint", "smallint", "numeric", "float4", "float8", "bool",
                                                         "boolean", "date", "timestamp", "timestamptz"});

// Expression and clause nodes that only combine what is checked elsewhere.
constexpr auto kPlainNodes = std::to_array<std::string_view>({"A_Const",
                                                              "A_Star",
                                                              "Alias",
                                                              "BoolExpr",
                                                              "BooleanTest",
                                                              "CaseExpr",
                                                              "CaseWhen",
                                                              "CoalesceExpr",
                                                              "ColumnRef",
                                                              "Float",
                                                              "Integer",
                                                              "Boolean",
                                                              "JoinExpr",
                                                              "List",
                                                              "MinMaxExpr",
                                                              "NullTest",
                                                              "ParamRef",
                                                              "RangeSubselect",
                                                              "ResTarget",
                                                              "RowExpr",
                                                              "SetToDefault",
                                                              "SortBy",
                                                              "SQLValueFunction",
                                                              "String",
                                                              "SubLink",
                                                              "WindowDef",
                                                              "OnConflictClause",
                                                              "InferClause",
                                                              "IndexElem",
                                                              "MultiAssignRef",
                                                              "A_ArrayExpr",
                                                              "TypeName",
                                                              "BitString",
                                                              "WithClause",
                                                              "CommonTableExpr"});

// Words a person reads for the nodes most often refused.
std::string words_for(std::string_view node) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kWords = {{
      {"VariableSetStmt", "SET"},
      {"VariableShowStmt", "SHOW"},
      {"TransactionStmt", "transaction control"},
      {"CopyStmt", "COPY"},
      {"DoStmt", "DO"},
      {"ExplainStmt", "EXPLAIN"},
      {"CallStmt", "CALL"},
      {"ListenStmt", "LISTEN"},
      {"NotifyStmt", "NOTIFY"},
      {"LockStmt", "LOCK"},
      {"TruncateStmt", "TRUNCATE"},
      {"PrepareStmt", "PREPARE"},
      {"LockingClause", "a locking clause (FOR UPDATE, FOR SHARE)"},
      {"IntoClause", "SELECT INTO"},
      {"RangeFunction", "a function in FROM"},
      {"A_Indirection", "a subscript or field selection"},
  }};
  for (const auto& [name, words] : kWords)
    if (name == node) return std::string(words);
  return "the node " + std::string(node);
}

std::string statement_words(std::string_view kind) {
  const std::string words = words_for(kind);
  return words.starts_with("the node ") ? "the statement " + std::string(kind) : words;
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

bool is_node_name(const std::string& key) {
  return !key.empty() && key.front() >= 'A' && key.front() <= 'Z';
}

// The names of a qualified name's list (["pg_catalog", "count"]).
std::vector<std::string> names_of(const Json& list) {
  std::vector<std::string> names;
  if (!list.is_array()) return names;
  for (const Json& item : list) {
    const auto found = item.find("String");
    if (found != item.end() && found->contains("sval"))
      names.push_back(found->at("sval").get<std::string>());
    else
      names.emplace_back();
  }
  return names;
}

// A name of the server's own catalog (pg_catalog.count), or an unqualified one.
std::optional<std::string> catalog_name(const std::vector<std::string>& names) {
  if (names.size() == 1) return names[0];
  if (names.size() == 2 && names[0] == "pg_catalog") return names[1];
  return std::nullopt;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ".") + name;
  return text;
}

class TreeCheck {
 public:
  explicit TreeCheck(const FirmSchema& schema) : schema_(schema) {}

  void statement(const Json& tree) {
    const Json& statements = tree.at("stmts");
    if (statements.size() != 1) return refuse("more than one statement");
    const Json& raw = statements.at(0).at("stmt");
    const std::string kind = raw.begin().key();
    if (kind == "SelectStmt") return select(raw.begin().value(), 1);
    if (kind == "InsertStmt" || kind == "UpdateStmt" || kind == "DeleteStmt")
      return write(kind, raw.begin().value(), 1);
    refuse(statement_words(kind));
  }

  const std::string& refused() const { return refused_; }
  std::size_t parameters() const { return parameters_; }

 private:
  void refuse(std::string what) {
    if (refused_.empty()) refused_ = std::move(what);
  }

  void any(const Json& value, int depth) {
    if (!refused_.empty()) return;
    if (depth > kDeepestTree) return refuse("a statement nested too deeply");
    if (value.is_array()) {
      for (const Json& item : value) any(item, depth + 1);
    } else if (value.is_object()) {
      if (value.size() == 1 && is_node_name(value.begin().key()) && value.begin()->is_object())
        return node(value.begin().key(), *value.begin(), depth + 1);
      // A field that holds a table by itself rather than as a node.
      if (value.contains("relname") && !table(value, false)) return;
      fields(value, depth + 1, {});
    }
  }

  // Every field of a node but those named in `skip`, which the caller judged.
  void fields(const Json& node_fields, int depth, std::initializer_list<std::string_view> skip) {
    for (const auto& [key, value] : node_fields.items())
      if (std::find(skip.begin(), skip.end(), key) == skip.end()) any(value, depth);
  }

  void node(const std::string& kind, const Json& f, int depth) {
    if (kind == "SelectStmt") return select(f, depth);
    if (kind == "InsertStmt" || kind == "UpdateStmt" || kind == "DeleteStmt") return write(kind, f, depth);
    if (kind == "RangeVar") {
      table(f, false);
      return;
    }
    if (kind == "FuncCall") return call(f, depth);
    if (kind == "A_Expr") return operation(f, depth);
    if (kind == "TypeCast") return cast(f, depth);
    if (kind == "SubLink" && f.contains("operName")) return compared_with_subquery(f, depth);
    if (kind == "ParamRef") parameters_ = std::max(parameters_, f.value("number", std::size_t{0}));
    if (!listed(kPlainNodes, kind)) return refuse(words_for(kind));
    fields(f, depth, {});
  }

  void select(const Json& f, int depth) {
    if (f.contains("intoClause")) return refuse("SELECT INTO");
    if (f.contains("lockingClause")) return refuse(words_for("LockingClause"));
    in_scope_of(f, depth, [&] {
      // The two sides of a UNION, INTERSECT or EXCEPT are queries of their own.
      for (const char* side : {"larg", "rarg"})
        if (const auto found = f.find(side); found != f.end()) select(*found, depth + 1);
      fields(f, depth, {"withClause", "larg", "rarg"});
    });
  }

  void write(const std::string& kind, const Json& f, int depth) {
    const Json* target = f.contains("relation") ? &f.at("relation") : nullptr;
    if (target == nullptr) return refuse(words_for(kind));
    // A write's target is always a table: a WITH's names do not stand for one.
    if (!table(*target, true)) return;
    const std::string name = target->value("relname", "");
    if (page_rules::is_kept_by_schema(name)) return refuse(page_rules::kept_by_schema_refusal(name));
    if (kind != "InsertStmt" && page_rules::is_append_only(name)) {
      return refuse(page_rules::append_only_refusal(kind == "UpdateStmt" ? "changing" : "deleting from", name));
    } else if (page_rules::is_append_only(name) && !insert_into_append_only(name, f)) {
      return;
    }
    in_scope_of(f, depth, [&] { fields(f, depth, {"withClause", "relation"}); });
  }

  // An insert into an append-only table names its columns, never the counter's,
  // and never turns into a change of an entry already there.
  bool insert_into_append_only(const std::string& table, const Json& f) {
    const auto conflict = f.find("onConflictClause");
    if (conflict != f.end() && conflict->value("action", "") == "ONCONFLICT_UPDATE") {
      refuse(page_rules::append_only_refusal("changing", table));
      return false;
    }
    if (f.value("override", "OVERRIDING_NOT_SET") != "OVERRIDING_NOT_SET") {
      refuse("OVERRIDING on the table " + table);
      return false;
    }
    const auto columns = f.find("cols");
    if (f.contains("selectStmt") && (columns == f.end() || columns->empty())) {
      refuse("inserting into the table " + table + " without naming its columns");
      return false;
    }
    if (columns == f.end()) return true;
    for (const Json& column : *columns) {
      const std::string name = column.at("ResTarget").value("name", "");
      if (page_rules::is_counter_column(table, name)) {
        refuse(page_rules::counter_refusal(table, name));
        return false;
      }
    }
    return true;
  }

  // Runs `body` with the names of `f`'s WITH in scope. Each query of the WITH
  // sees only the names before its own, as the server resolves them: a later
  // name would be a table of the server's there.
  void in_scope_of(const Json& f, int depth, const std::function<void()>& body) {
    const std::size_t outer = scope_.size();
    const auto with = f.find("withClause");
    if (with != f.end()) {
      const Json& clause = with->contains("WithClause") ? with->at("WithClause") : *with;
      if (clause.value("recursive", false)) return refuse("WITH RECURSIVE");
      for (const Json& item : clause.value("ctes", Json::array())) {
        const Json& cte = item.at("CommonTableExpr");
        any(cte.value("ctequery", Json()), depth + 1);
        if (!refused_.empty()) break;
        scope_.push_back(cte.value("ctename", ""));
      }
    }
    if (refused_.empty()) body();
    scope_.resize(outer);
  }

  // Whether the table named may be read (or, as `target`, written).
  bool table(const Json& f, bool target) {
    const std::string name = f.value("relname", "");
    const std::string schema = f.value("schemaname", "");
    const std::string qualified = (schema.empty() ? "" : schema + ".") + name;
    if (f.contains("catalogname") || (!schema.empty() && schema != schema_.name)) {
      refuse("the table " + (f.contains("catalogname") ? f.value("catalogname", "") + "." : "") + qualified);
      return false;
    }
    if (!target && schema.empty() && std::find(scope_.begin(), scope_.end(), name) != scope_.end()) return true;
    if (page_rules::is_core_table(name) || !schema_.tables.contains(name)) {
      refuse("the table " + qualified);
      return false;
    }
    return true;
  }

  void call(const Json& f, int depth) {
    const std::vector<std::string> names = names_of(f.value("funcname", Json()));
    const auto name = catalog_name(names);
    if (!name || !listed(kFunctions, *name)) return refuse("the function " + joined(names));
    fields(f, depth, {"funcname"});
  }

  void operation(const Json& f, int depth) {
    const std::vector<std::string> names = names_of(f.value("name", Json()));
    const auto name = catalog_name(names);
    if (!name || !listed(kOperators, *name)) return refuse("the operator " + joined(names));
    fields(f, depth, {"name"});
  }

  void compared_with_subquery(const Json& f, int depth) {
    const std::vector<std::string> names = names_of(f.at("operName"));
    const auto name = catalog_name(names);
    if (!name || !listed(kOperators, *name)) return refuse("the operator " + joined(names));
    fields(f, depth, {"operName"});
  }

  void cast(const Json& f, int depth) {
    const Json type = f.value("typeName", Json::object());
    const std::vector<std::string> names = names_of(type.value("names", Json()));
    const auto name = catalog_name(names);
    if (!name || !listed(kTypes, *name) || type.contains("typmods") || type.contains("setof"))
      return refuse("the type " + joined(names));
    fields(f, depth, {"typeName"});
  }

  const FirmSchema& schema_;
  std::vector<std::string> scope_;
  std::string refused_;
  std::size_t parameters_ = 0;
};

struct ParseResultDeleter {
  void operator()(PgQueryParseResult* result) const {
    pg_query_free_parse_result(*result);
    delete result;
  }
};

Result<ServerStatement> parse_and_check(const std::string& statement, const FirmSchema& schema) {
  const std::unique_ptr<PgQueryParseResult, ParseResultDeleter> parsed(
      new PgQueryParseResult(pg_query_parse(statement.c_str())));
  if (parsed->error != nullptr) return fail(std::string(parsed->error->message));
  const std::string_view tree_text(parsed->parse_tree);
  if (tree_text.size() > kLargestTreeBytes) return fail("This statement is not allowed: a statement this large.");
  const Json tree = Json::parse(tree_text, nullptr, false);
  if (tree.is_discarded() || !tree.contains("stmts")) return fail("The statement is empty.");
  TreeCheck check(schema);
  check.statement(tree);
  if (!check.refused().empty()) return fail("This statement is not allowed: " + check.refused() + ".");
  return ServerStatement{check.parameters()};
}

// Runs `work` on a thread with a stack of kParserStackBytes, waiting for it.
Result<ServerStatement> on_large_stack(const std::function<Result<ServerStatement>()>& work) {
  struct Job {
    const std::function<Result<ServerStatement>()>* work;
    Result<ServerStatement> outcome = fail("The statement could not be read.");
  } job{&work};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kParserStackBytes);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void* raw) -> void* {
        auto* running = static_cast<Job*>(raw);
        try {
          running->outcome = (*running->work)();
        } catch (const std::exception& error) {
          running->outcome = fail(error.what());
        }
        // The parser's memory context for this thread goes with the thread.
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) return fail("The statement could not be read: no thread to read it on.");
  pthread_join(thread, nullptr);
  return job.outcome;
}

}  // namespace

Result<ServerStatement> check_on_server(std::string_view statement, const FirmSchema& schema) {
  // The parser reads up to a NUL; one inside would hide the rest from it.
  if (statement.find('\0') != std::string_view::npos) return fail("This statement is not allowed: a NUL character.");
  const std::string text(statement);
  const auto work = [&text, &schema] { return parse_and_check(text, schema); };
  if (text.size() <= kInlineStatementBytes) return work();
  return on_large_stack(work);
}

}  // namespace scrivane::sql
