// dravon eval: sets a position up the way a search request does and prints
// the position reached and its static evaluation from White's view.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "apps/dravon/command.h"
#include "engine/board/fen.h"
#include "engine/evaluate/eval_trace.h"
#include "engine/evaluate/evaluate.h"
#include "engine/interface/engine.h"
#include "engine/interface/engine_setup.h"
#include "frontend/request_builder.h"

namespace dravon::cli {
namespace {

// Enough for the segment index of the main table; eval never searches.
constexpr std::uint32_t EvalHashKilobytes = 16 * 1024;

struct EvalOptions {
  std::string fen;
  std::vector<std::string> moves;
  bool trace = false;
};

// Board, side, castling and en-passant fields of a FEN, without the clocks.
std::string PlacementFields(const std::string& fen) {
  std::size_t at = 0;
  for (int field = 0; field < 4 && at != std::string::npos; ++field) at = fen.find(' ', at + 1);
  return fen.substr(0, at);
}

bool refusedByEngine = false;

void OnRefusedMove(const InterfaceMove& move) {
  refusedByEngine = true;
  std::cerr << RefusedMoveText(move) << "\n";
}

int RunEval(const EvalOptions& options) {
  auto request = std::make_unique<EngineRequest>();
  const RequestPositionResult setup = FillRequestPosition(*request, options.fen, options.moves);
  if (!setup.ok()) {
    // An illegal game move gets the front end's own wording, as the dialog would show it.
    if (setup.refusedMove)
      std::cerr << RefusedMoveText(setup.refused) << "\n";
    else
      std::cerr << "dravon eval: " << setup.error << "\n";
    return UsageError;
  }
  request->mode = ModeReportOnly;
  request->threadCount = 1;
  request->lineCount = 1;

  if (EngineInit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, EvalHashKilobytes) !=
      EngineInitialised) {
    std::cerr << "dravon eval: the engine could not be initialised (memory)\n";
    return 1;
  }
  SetRefusedMoveHandler(OnRefusedMove);
  EngineRun(request.get());
  SetRefusedMoveHandler(nullptr);
  if (refusedByEngine) {
    EngineShutdown();
    return UsageError;
  }

  // The engine does not learn the clocks from a request, so they come from
  // the front end's replay; the placement must be the engine's own.
  PlyRecord* root = EngineRootPosition();
  const std::string expected = setup.board.Fen();
  const std::string reached = WriteFen(*root);
  if (PlacementFields(reached) != PlacementFields(expected)) {
    std::cerr << "dravon eval: internal error: the engine set up '" << PlacementFields(reached)
              << "' where the moves lead to '" << PlacementFields(expected) << "'\n";
    EngineShutdown();
    return 1;
  }
  const std::int32_t score = ToWhiteView(*root, EvaluateStandalone(root));
  std::cout << "fen " << expected << "\n";
  if (options.trace) std::cout << FormatEvalTrace(root);
  std::cout << "score " << score << "\n";
  EngineShutdown();
  return 0;
}

const RegisterCommand registration([](CLI::App& app, int& exitCode) {
  auto options = std::make_shared<EvalOptions>();
  CLI::App* cmd =
      app.add_subcommand("eval", "Set up a position as a search would and print its static evaluation");
  cmd->add_option("--fen", options->fen, "Position in FEN (default: the start position)");
  cmd->add_option("--moves", options->moves, "Moves to play first, in coordinates (e2e4 e7e8q)");
  cmd->add_flag("--trace", options->trace, "Also print each term of the evaluation");
  cmd->callback([options, &exitCode] { exitCode = RunEval(*options); });
});

}  // namespace
}  // namespace dravon::cli
