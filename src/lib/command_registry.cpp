#include "lib/command_registry.h"

#include "crash_reporter/crash_commands.h"
#include "lib/copy_database_file.h"
#include "pdf_export/pdf_export.h"

namespace scrivane {

void register_commands(ipc::Dispatcher& dispatcher, const SaveGrants& grants, sql::Bridge& bridge) {
  using ipc::ArgType;
  dispatcher.add("copy_database_file", {{"src", ArgType::String}, {"dest", ArgType::String}},
                 [&grants, &bridge](const ipc::Json& args, ipc::Reply reply) {
                   copy_database_file(args["src"].get<std::string>(), args["dest"].get<std::string>(), grants, bridge,
                                      [reply = std::move(reply)](Result<void> copied) {
                                        if (!copied) return reply(fail(copied.error()));
                                        reply(ipc::Json(nullptr));
                                      });
                 });
  crash::register_crash_commands(dispatcher);
  pdf_export::register_pdf_export_ops(dispatcher, pdf_export::ExportSettings::from_environment());
}

}  // namespace scrivane
