#include <algorithm>
#include <exception>
#include <iostream>
#include <string>

#include "apps/dravon/command.h"

namespace dravon::cli {

std::vector<CommandFactory>& CommandRegistry() {
  static std::vector<CommandFactory> registry;
  return registry;
}

}  // namespace dravon::cli

namespace {

int Run(int argc, char** argv) {
  using namespace dravon::cli;
  CLI::App app{"Dravon Chess Benchmark: chess engine speed measurement", "dravon"};
  app.set_version_flag("--version", std::string("dravon ") + DRAVON_VERSION);
  app.require_subcommand(0, 1);
  int exitCode = 0;
  for (auto& factory : CommandRegistry()) factory(app, exitCode);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Some parse messages span lines; a usage error is always reported on one.
    std::string message = e.what();
    std::replace(message.begin(), message.end(), '\n', ' ');
    std::cerr << "dravon: " << message << " (see 'dravon --help')\n";
    return UsageError;
  }
  if (app.get_subcommands().empty()) {
    std::cout << app.help();
    return 0;
  }
  return exitCode;
}

}  // namespace

// A failure no subcommand expected (a thread that cannot start, memory that
// runs out) is still one line and an exit code, not an abort.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "dravon: " << e.what() << '\n';
    return 1;
  }
}
