// FEN reader: any text. An accepted position must survive the whole path a
// front end sends it down: FEN out and in again unchanged, through a request
// onto the engine's board unchanged, every move's incremental state equal to a
// rebuild, and a depth-2 search that names a legal move exactly when one exists.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/board/fen.h"
#include "engine/board/thread_record.h"
#include "frontend/request_builder.h"
#include "fuzz/fuzz_engine.h"

using namespace dravon;
using namespace dravon::fuzz;

namespace {

// Long texts only slow the fuzzer down: no accepted FEN comes near this.
constexpr std::size_t MaxFenBytes = 256;

void CheckAcceptedFen(std::string_view text, const FenReading& reading) {
  const std::string input(text);
  Require(reading.halfmoveClock >= 0 && reading.halfmoveClock <= 255, "halfmove clock in range", input);
  Require(reading.fullmoveNumber >= 1, "fullmove number at least 1", input);

  // 1. Round trip through the writer.
  SetPosition(reading.position);
  PlyRecord* root = MainRoot();
  root->halfmoveClock = static_cast<std::uint8_t>(reading.halfmoveClock);
  const std::string written = WriteFen(*root, reading.fullmoveNumber);
  const FenReading again = ReadFen(written);
  Require(again.ok(), "a written FEN reads back", input + " -> " + written + ": " + again.error);
  Require(WriteFen(*root, reading.fullmoveNumber) == written, "writing is stable", written);
  SetPosition(again.position);
  root->halfmoveClock = static_cast<std::uint8_t>(again.halfmoveClock);
  Require(WriteFen(*root, again.fullmoveNumber) == written, "FEN round-trips", input + " -> " + written);

  // 2. Every move from it keeps the incremental state.
  const std::vector<std::string> legal = CheckChildren(root);

  // 3. Through the front end's request path onto the engine's board.
  GameBoard board;
  const std::string loadError = board.Load(written);
  Require(loadError.empty(), "the front end accepts what the reader accepts", written + ": " + loadError);
  Require(board.LegalMoves().size() == legal.size(), "front end and engine agree on the legal moves",
          written);
  EngineRequest request{};
  board.WriteBoardInto(request);
  request.useStartPosition = 0;
  request.threadCount = 1;
  request.lineCount = 1;
  request.mode = ModeDepth;
  request.depth = 2;
  const RunOutcome outcome = RunRequest(request, 0);
  // The request carries an en-passant file only when a capture is possible,
  // so the same position is the same board, side and rights with the same moves.
  const std::string reached = WriteFen(*MainRoot());
  Require(FenFields(reached, 3) == FenFields(written, 3), "the request sets up the same position",
          written + " -> " + reached);
  Require(CheckChildren(MainRoot()) == legal, "the request's position has the same legal moves",
          written + " -> " + reached);

  // 4. The search names a legal move exactly when there is one.
  if (legal.empty()) {
    Require(outcome.pvLength == 0, "no move is reported without a legal move", written);
  } else {
    Require(outcome.pvLength > 0, "a depth-2 search reports a move when one is legal", written);
    Require(IsAmong(outcome.best, legal), "the reported move is legal",
            written + " best " + InterfaceMoveText(outcome.best));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > MaxFenBytes) return -1;
  EnsureEngine();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const FenReading reading = ReadFen(text);
  if (reading.ok()) {
    CheckAcceptedFen(text, reading);
  } else {
    Require(!reading.error.empty(), "a refusal says why", std::string(text));
  }
  return 0;
}
