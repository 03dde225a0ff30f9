// Request set-up from raw EngineRequest bytes: any board bytes, any rights and
// en-passant file, any move list, mode, depth and counts. Whatever the bytes,
// the run must end, leave the engine ready, leave a root whose incremental
// state equals a rebuild and, on a position the FEN reader accepts, report a
// legal move or none. The input layout is fuzz/request_bytes.h's.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/board/fen.h"
#include "engine/board/thread_record.h"
#include "frontend/request_builder.h"
#include "fuzz/fuzz_engine.h"
#include "fuzz/request_bytes.h"

using namespace dravon;
using namespace dravon::fuzz;

namespace {

// Iteration depth at which a run is cut short: enough for the search to pass
// through every kind of node, small enough for thousands of runs a second.
constexpr int MaxFuzzDepth = 3;
// Analysis, pondering and unknown modes think until stopped or for a minimum
// time; this cuts them short (the depth stop cannot: early lines are held back).
constexpr int RunBudgetMs = 40;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 96 + RequestMoveCapacity * sizeof(InterfaceMove)) return -1;
  EnsureEngine();
  static auto request = std::make_unique<EngineRequest>();
  *request = EngineRequest{};
  ByteReader in(data, size);
  FillRequest(in, *request, MaxFuzzDepth);

  const RunOutcome outcome = RunRequest(*request, MaxFuzzDepth, RunBudgetMs);
  PlyRecord* root = MainRoot();
  const std::string fen = WriteFen(*root);

  // The root the run searched, whatever the bytes were, is self-consistent
  // (its running score belongs to the root search).
  CheckDerivedState(*root, fen, ScoreCheck::Skip);

  // A searchable position reads back from its FEN and gets a legal move or none.
  const FenReading reading = ReadFen(fen);
  if (!reading.ok()) return 0;
  SetPosition(reading.position);
  Require(FenFields(WriteFen(*MainRoot()), 4) == FenFields(fen, 4), "the root round-trips through FEN",
          fen + " -> " + WriteFen(*MainRoot()));
  const std::vector<std::string> legal = CheckChildren(MainRoot());
  if (outcome.pvLength > 0)
    Require(IsAmong(outcome.best, legal), "the reported move is legal",
            fen + " best " + InterfaceMoveText(outcome.best));
  return 0;
}
