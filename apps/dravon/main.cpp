#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <system_error>

#include "apps/dravon/command.h"

namespace dravon::cli {

std::vector<CommandFactory>& CommandRegistry() {
  static std::vector<CommandFactory> registry;
  return registry;
}

namespace {

// Output the user never got is a failure: a full disk, a closed pipe.
int CheckedExit(int code) {
  std::cout.flush();
  const bool written = std::cout.good() && std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (written) return code;
  const int error = errno;
  std::cerr << "dravon: could not write the output" << (error ? std::string(": ") + std::strerror(error) : "")
            << "\n";
  return code != 0 ? code : 1;
}

}  // namespace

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
  } catch (const std::bad_alloc&) {
    std::cerr << "Memory problems\n";
    return 1;
  } catch (const std::system_error& e) {
    // A thread the system would not start, wherever it was needed.
    std::cerr << "Memory problems\n"
              << "dravon: " << e.what() << "\n";
    return 1;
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
    // GUIs start engines without arguments and speak first.
    if (UciWithoutArguments(exitCode)) return CheckedExit(exitCode);
    std::cout << app.help();
    return CheckedExit(0);
  }
  return CheckedExit(exitCode);
}

}  // namespace

// A failure no subcommand expected, outside the parse (building the command
// line's description), is still one line and an exit code, not an abort.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "dravon: " << e.what() << '\n';
    return 1;
  }
}
