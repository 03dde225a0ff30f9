// dravon uci: the engine as a UCI engine on standard input and output.
#include <iostream>

#include "apps/dravon/command.h"
#include "frontend/uci.h"

namespace dravon::cli {
namespace {

const RegisterCommand registration([](CLI::App& app, int& exitCode) {
  CLI::App* cmd = app.add_subcommand("uci", "Run as a UCI engine on standard input and output");
  cmd->callback([&exitCode] { exitCode = RunUci(std::cin, std::cout); });
});

}  // namespace
}  // namespace dravon::cli
