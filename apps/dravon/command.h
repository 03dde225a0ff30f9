// Subcommands of the command-line tool register themselves here, one file per
// subcommand, so main() stays a thin dispatcher.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <vector>

namespace dravon::cli {

// Adds a subcommand to `app`; its callback stores the exit code in `exitCode`.
using CommandFactory = std::function<void(CLI::App& app, int& exitCode)>;

std::vector<CommandFactory>& CommandRegistry();

struct RegisterCommand {
  explicit RegisterCommand(CommandFactory factory) { CommandRegistry().push_back(std::move(factory)); }
};

// Exit code for bad usage (unknown subcommand, option or argument value).
constexpr int UsageError = 2;

// Without arguments: when standard input is no terminal and its first line is
// "uci" (a chess GUI starting the engine), runs the UCI loop from that line
// on and sets `exitCode`; false, with that line gone, when it is not.
bool UciWithoutArguments(int& exitCode);

}  // namespace dravon::cli
