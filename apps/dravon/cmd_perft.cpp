// dravon perft: leaf counts of the legal move tree, for checking the move
// generator and measuring its speed.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "apps/dravon/command.h"
#include "engine/board/fen.h"
#include "engine/board/notation.h"
#include "engine/board/perft.h"
#include "engine/board/tables.h"
#include "engine/board/thread_record.h"

namespace dravon::cli {
namespace {

// Counts the leaves of the legal move tree below a position and times the count. The subcommand's
// callback calls RunPerft, which checks the depth and the FEN before it touches the engine's
// state. It then builds the static tables, sets the position and searches from the shared main
// root, either in one total or split by root move.
constexpr int MaxPerftDepth = 20;

struct PerftOptions {
  std::string fen = StartFen;
  bool divide = false;
  int depth = 0;
};

int RunPerft(const PerftOptions& options) {
  // The option has no range check of its own, so values such as 0 or 21 are refused here.
  if (options.depth < 1 || options.depth > MaxPerftDepth) {
    std::cerr << "dravon perft: depth must be from 1 to " << MaxPerftDepth << "\n";
    return UsageError;
  }
  const FenReading reading = ReadFen(options.fen);
  if (!reading.ok()) {
    std::cerr << "dravon perft: bad FEN: " << reading.error << "\n";
    return UsageError;
  }
  // A note does not stop the count; it goes to stderr and leaves the counts on stdout clean.
  if (!reading.note.empty()) std::cerr << "dravon perft: note: " << reading.note << "\n";

  InitStaticTables();
  SetPosition(reading.position);
  // The engine's thread 0 may not be set up; perft brings its own move buffer.
  std::vector<Move> buffer(MoveBufferWords);
  PlyRecord* root = MainRoot();

  // Started after the tables and the buffer are ready, so their setup is not timed.
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t nodes = 0;
  if (options.divide) {
    // The callback prints each root move's count, so with --divide the measured time includes this
    // output.
    nodes = PerftDivide(root, options.depth, buffer.data(), [](Move m, std::uint64_t count) {
      std::cout << MoveText(m) << ": " << count << "\n";
    });
    std::cout << "\n";
  } else {
    nodes = Perft(root, options.depth, buffer.data());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Guards the division when the clock shows no time passed.
  const double nps = seconds > 0 ? static_cast<double>(nodes) / seconds : 0.0;

  std::cout << "Nodes searched: " << nodes << "\n";
  char line[128];
  std::snprintf(line, sizeof(line), "Time: %.3f s, %.0f nodes per second\n", seconds, nps);
  std::cout << line;
  return 0;
}

const RegisterCommand registration([](CLI::App& app, int& exitCode) {
  auto options = std::make_shared<PerftOptions>();
  CLI::App* cmd = app.add_subcommand("perft", "Count the leaf nodes of the legal move tree to DEPTH");
  cmd->add_option("--fen", options->fen, "Position in FEN (default: the start position)");
  cmd->add_flag("--divide", options->divide, "Print the count below each root move first");
  cmd->add_option("DEPTH", options->depth, "Depth in plies (1 to 20)")->required();
  cmd->callback([options, &exitCode] { exitCode = RunPerft(*options); });
});

}  // namespace
}  // namespace dravon::cli
