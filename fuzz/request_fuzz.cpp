// Request set-up from raw EngineRequest bytes: any board bytes, any rights and
// en-passant file, any move list, mode, depth and counts. Whatever the bytes,
// the run must end, leave the engine ready, leave a root whose incremental
// state equals a rebuild and, on a position the FEN reader accepts, report a
// legal move or none.
//
// Input layout (missing bytes read as zero): 64 board bytes; useStartPosition,
// blackToMove, epFile, castling; moveCount, lineCount, threadCount, mode,
// depth, ponder (16-bit each); timeLeft, increment, reserveTime (32-bit each);
// movesToGo, reserveMoves (16-bit each); then the moves, four bytes each.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/board/fen.h"
#include "engine/board/thread_record.h"
#include "frontend/request_builder.h"
#include "fuzz/fuzz_engine.h"

using namespace dravon;
using namespace dravon::fuzz;

namespace {

// Iteration depth at which a run is cut short: enough for the search to pass
// through every kind of node, small enough for thousands of runs a second.
constexpr int MaxFuzzDepth = 3;
// Analysis, pondering and unknown modes think until stopped or for a minimum
// time; this cuts them short (the depth stop cannot: early lines are held back).
constexpr int RunBudgetMs = 40;

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  void Read(void* out, std::size_t bytes) {
    std::memset(out, 0, bytes);
    const std::size_t take = at_ < size_ ? std::min(bytes, size_ - at_) : 0;
    if (take) std::memcpy(out, data_ + at_, take);
    at_ += bytes;
  }
  template <typename T>
  T Next() {
    T value;
    Read(&value, sizeof value);
    return value;
  }
  std::size_t Left() const { return at_ < size_ ? size_ - at_ : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The request the bytes describe, with the two limits that keep a run short:
// the iteration depth, and at most two threads (more only add start-up time).
void FillRequest(ByteReader& in, EngineRequest& request) {
  in.Read(request.board, sizeof request.board);
  request.useStartPosition = in.Next<std::uint8_t>();
  request.blackToMove = in.Next<std::uint8_t>();
  request.epFile = in.Next<std::uint8_t>();
  request.castling = in.Next<std::uint8_t>();
  request.moveCount = in.Next<std::int16_t>();
  request.lineCount = in.Next<std::int16_t>();
  request.threadCount = static_cast<std::int16_t>(in.Next<std::uint16_t>() % 3);
  request.mode = in.Next<std::int16_t>();
  const std::int16_t depth = in.Next<std::int16_t>();
  request.depth = depth > MaxFuzzDepth ? static_cast<std::int16_t>(depth % (MaxFuzzDepth + 1)) : depth;
  request.ponder = in.Next<std::int16_t>();
  request.timeLeft = in.Next<std::int32_t>();
  request.increment = in.Next<std::int32_t>();
  request.reserveTime = in.Next<std::int32_t>();
  request.movesToGo = in.Next<std::int16_t>();
  request.reserveMoves = in.Next<std::int16_t>();
  const std::size_t moves = std::min<std::size_t>(in.Left() / sizeof(InterfaceMove), RequestMoveCapacity);
  in.Read(request.moves, moves * sizeof(InterfaceMove));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 96 + RequestMoveCapacity * sizeof(InterfaceMove)) return -1;
  EnsureEngine();
  static auto request = std::make_unique<EngineRequest>();
  *request = EngineRequest{};
  ByteReader in(data, size);
  FillRequest(in, *request);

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
