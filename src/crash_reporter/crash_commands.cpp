#include "crash_reporter/crash_commands.h"

#include "crash_reporter/pending_files.h"

namespace scrivane::crash {

void register_crash_commands(ipc::Dispatcher& dispatcher) {
  using ipc::ArgType;
  dispatcher.add_text("crash_drain_pending_rust_reports", {}, [](const ipc::Json&, ipc::TextReply reply) {
    auto rows = drain_pending_records();
    if (!rows) return reply(fail(rows.error()));
    reply(rows_to_json(rows.value()));
  });
  dispatcher.add_sync("crash_ack_pending_rust_files", {{"fileNames", ArgType::StringArray}},
                      [](const ipc::Json& args) -> Result<ipc::Json> {
                        auto acknowledged =
                            acknowledge_pending_files(args["fileNames"].get<std::vector<std::string>>());
                        if (!acknowledged) return fail(acknowledged.error());
                        return ipc::Json(nullptr);
                      });
}

}  // namespace scrivane::crash
