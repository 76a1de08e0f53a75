#include "lib/command_registry.h"

#include "crash_reporter/crash_commands.h"
#include "lib/copy_database_file.h"

namespace scrivane {

void register_commands(ipc::Dispatcher& dispatcher) {
  using ipc::ArgType;
  dispatcher.add_sync("copy_database_file", {{"src", ArgType::String}, {"dest", ArgType::String}},
                      [](const ipc::Json& args) -> Result<ipc::Json> {
                        auto copied =
                            copy_database_file(args["src"].get<std::string>(), args["dest"].get<std::string>());
                        if (!copied) return fail(copied.error());
                        return ipc::Json(nullptr);
                      });
  crash::register_crash_commands(dispatcher);
}

}  // namespace scrivane
