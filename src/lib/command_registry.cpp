/*
 * Binds command names to native code: the copy handler takes its two paths from the JSON
 * arguments, and its answer travels back through a completion callback.
 */
#include "lib/command_registry.h"

#include "crash_reporter/crash_commands.h"
#include "lib/copy_database_file.h"
#include "pdf_export/pdf_export.h"

namespace scrivane {

void register_commands(ipc::Dispatcher& dispatcher, const SaveGrants& grants, sql::Bridge& bridge,
                       const std::filesystem::path& config_dir) {
  using ipc::ArgType;
  // `config_dir` is captured by value, so the caller's path need not outlive registration.
  dispatcher.add("copy_database_file", {{"src", ArgType::String}, {"dest", ArgType::String}},
                 [&grants, &bridge, config_dir](const ipc::Json& args, ipc::Reply reply) {
                   std::string dest = args["dest"].get<std::string>();
                   // `reply` moves into the callback because an accepted copy may finish on the
                   // bridge's worker after this handler returns.
                   copy_database_file(args["src"].get<std::string>(), dest, grants, bridge,
                                      [reply = std::move(reply), dest, config_dir](Result<void> copied) {
                                        if (!copied) return reply(fail(copied.error()));
                                        // Reached only after a successful copy; a note that cannot
                                        // be written is dropped silently and the command still
                                        // answers null.
                                        remember_copies_folder(config_dir, dest);
                                        reply(ipc::Json(nullptr));
                                      });
                 });
  crash::register_crash_commands(dispatcher);
  pdf_export::register_pdf_export_ops(dispatcher, pdf_export::ExportSettings::from_environment());
}

}  // namespace scrivane
