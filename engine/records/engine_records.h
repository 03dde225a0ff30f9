// The records a search request and its reports are made of: plain data, no
// operations, shared by the engine and every front end. It includes only the
// standard library, so every layer may include it; the operations that take
// these records are in engine/interface/engine.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravon {

// The most threads any run may use (a request asking for more gets the
// engine's limit, at most this).
constexpr int MaxThreads = 256;

// Men as requests and reports name them. Only the low four bits of a board
// byte count; codes 7, 8 and 15 read as empty.
enum InterfacePiece : std::uint8_t {
  InterfaceEmpty = 0,
  InterfaceWhiteKing = 1,
  InterfaceWhiteQueen = 2,
  InterfaceWhiteKnight = 3,
  InterfaceWhiteBishop = 4,
  InterfaceWhiteRook = 5,
  InterfaceWhitePawn = 6,
  InterfaceBlackKing = 9,
  InterfaceBlackQueen = 10,
  InterfaceBlackKnight = 11,
  InterfaceBlackBishop = 12,
  InterfaceBlackRook = 13,
  InterfaceBlackPawn = 14,
};
constexpr std::uint8_t InterfaceBlackOffset = 8;

// Kind bits of InterfaceMove, tested in this order, the first match deciding:
// any castling bit, double step, promotion, en passant; none of bits 0-6 is an
// ordinary move and bit 7 is ignored. Kind 0 is always accepted: playing a game
// move completes the kind from the position, so only promotions need it.
constexpr std::uint8_t InterfaceCastlingBits = 0x0F;
constexpr std::uint8_t InterfaceEnPassantBit = 0x10;
constexpr std::uint8_t InterfaceDoubleStepBit = 0x20;
constexpr std::uint8_t InterfacePromotionBit = 0x40;

// A game move in requests and reports. from == to is a null move (the side to
// move passes). `promotion` is the InterfacePiece code of the white piece
// (2 queen, 3 knight, 4 bishop, 5 rook); reports write kind 0.
struct InterfaceMove {
  std::uint8_t from;
  std::uint8_t to;
  std::uint8_t kind;
  std::uint8_t promotion;
};
static_assert(sizeof(InterfaceMove) == 4);

enum SearchMode : std::int16_t {
  ModeTimed = 1,
  ModeDepth = 2,
  ModeReportOnly = 3,
  ModeAnalysis = 4,
};

constexpr int RequestMoveCapacity = 512;
constexpr int RequestSearchMoveCapacity = 256;  // more than any position has legal moves
constexpr int MaxReportedDepth = 67;
constexpr int MaxLineCount = 256;

// Castling bits of EngineRequest::castling (by the rook's home square).
constexpr std::uint8_t RequestCastleA1 = 0x01;
constexpr std::uint8_t RequestCastleH1 = 0x02;
constexpr std::uint8_t RequestCastleA8 = 0x04;
constexpr std::uint8_t RequestCastleH8 = 0x08;

// Filled by the front end (zero it once when it is created); EngineRun reads
// it only while it holds `lock`, and the writer must hold `lock` too (see
// AcquireRequestLock). Squares are file-major: a1 = 0, a2 = 1, b1 = 8.
struct EngineRequest {
  alignas(4) std::uint32_t lock;  // 0 free, 1 held; changed only by atomic exchange
  std::uint8_t board[64];         // InterfacePiece per square; read only when useStartPosition is 0
  std::uint8_t useStartPosition;  // nonzero: begin from the initial position, ignore the next four
  std::uint8_t blackToMove;
  std::uint8_t epFile;    // 1 (file a) .. 8 (file h): the opponent's pawn there just made a double step
  std::uint8_t castling;  // RequestCastle* bits
  InterfaceMove moves[RequestMoveCapacity];
  std::int16_t moveCount;    // moves to play from the set-up position; 0 or less plays none
  std::int16_t lineCount;    // best lines wanted; below 1 counts as 1, above MaxLineCount as that
  std::int16_t threadCount;  // 0 counts as 1; above the maximum (or negative) as the maximum
  std::int16_t mode;         // SearchMode
  std::int32_t timeLeft;     // ModeTimed: remaining clock time, seconds
  std::int32_t increment;    // ModeTimed: seconds added per move
  std::int32_t reserveTime;  // ModeTimed: further seconds usable over reserveMoves moves
  std::int16_t movesToGo;    // ModeTimed: moves to the next time control; 32767 = whole game
  std::int16_t reserveMoves;
  std::int16_t depth;   // ModeDepth, ModeReportOnly: iteration limit, capped at 67
  std::int16_t ponder;  // 2: pondering (time tests never stop the search)

  // Front ends that count in milliseconds and move counts (the UCI adapter)
  // fill these; the benchmark leaves them zero and is searched as always.
  std::uint8_t clockInMs;  // nonzero: ModeTimed budgets come from timeLeftMs and incrementMs
  // Nonzero: a stop, a time or a node limit takes effect only once depth 1 is
  // complete, so the run always ends with a move when the position has one.
  std::uint8_t alwaysMove;
  std::int32_t moveOverheadMs;  // kept back from the clock for each move (transmission, the GUI)
  std::int64_t timeLeftMs;      // with clockInMs: the remaining clock time
  std::int64_t incrementMs;     // with clockInMs: added per move
  std::uint64_t nodeLimit;      // nonzero: the run ends once about this many nodes are searched

  // Analysis fields (the UCI adapter); the benchmark leaves them zero and is
  // searched as always.
  std::uint8_t searchToLimit;  // nonzero: a mate found does not end the run early; its limits do
  // Nonzero: mates are proven by a search without the selective steps that
  // could hide a shorter one. With mateMoves the whole run searches that way;
  // otherwise a mate the ordinary search finds is first shortened that way,
  // then reported. Clock games leave it zero.
  std::uint8_t exactMates;
  std::int16_t mateMoves;        // above 0: the run ends once the side to move mates in at most this
  std::int16_t searchMoveCount;  // above 0: only the first searchMoveCount searchMoves are searched
  InterfaceMove searchMoves[RequestSearchMoveCapacity];
};

// Five words that open every report record. The engine never reads or writes
// them; it hands words 4 and 2 back to the callback beside the record.
struct ReportHeader {
  std::uint32_t word[5];
};

struct HashReport {
  ReportHeader header;
  std::uint32_t hashKilobytes;  // both hash tables together, in KiB, as divided at initialisation
};

struct DepthReport {
  ReportHeader header;
  std::int16_t depth;           // iteration now running
  std::int16_t selectiveDepth;  // deepest ply reached so far
};

struct CurrentMoveReport {
  ReportHeader header;
  std::int16_t moveNumber;  // 1-based position of the root move now searched
  std::int16_t moveCount;   // legal root moves
  InterfaceMove move;
};

struct NodesReport {
  ReportHeader header;
  std::uint64_t nodes;  // positions searched by all threads in this run
  std::uint32_t reserved;
};

constexpr int PvCapacity = 32;
constexpr int MaxReportedPv = 20;
constexpr std::uint32_t PvFlagsBase = 0x113011;
constexpr std::uint32_t PvFlagLowerBound = 0x40;
constexpr std::uint32_t PvFlagUpperBound = 0x80;
constexpr std::int16_t ScoreKindCentipawns = 1;
constexpr std::int16_t ScoreKindMate = 2;  // score = moves to mate, negative when the side to move is mated

struct PvReport {
  ReportHeader header;
  std::uint32_t flags;  // PvFlagsBase, plus a bound flag when the score is not exact
  std::int16_t pvLength;
  InterfaceMove pv[PvCapacity];  // the first pvLength filled, at most MaxReportedPv
  std::uint32_t seconds;         // since the run started, rounded
  std::int16_t extraLines;       // which line: 0 the best; k the k-th further line when lineCount > 1
  std::int16_t score;
  std::int16_t scoreKind;
  std::int16_t depth;
  std::int16_t selectiveDepth;
  std::uint64_t nodes;
  std::uint32_t reserved;
};

// Each record can be reached from its header and back.
static_assert(offsetof(HashReport, header) == 0 && offsetof(DepthReport, header) == 0 &&
              offsetof(CurrentMoveReport, header) == 0 && offsetof(NodesReport, header) == 0 &&
              offsetof(PvReport, header) == 0);

enum class ReportMessage : std::int32_t {
  ReportPv = 340,           // PvReport: a new principal variation, and once at the end of a run
  ReportStarted = 341,      // PvReport (not updated): the run has reset its counters
  ReportCurrentMove = 342,  // CurrentMoveReport: the root move about to be searched
  ReportNodes = 343,        // NodesReport
  ReportDepth = 344,        // DepthReport: an iteration started, or the selective depth grew
};

// The front end's report handler. `record` is the header of the record that
// belongs to `message` (see ReportMessage); the result is ignored.
using EngineReportCallback = std::int32_t (*)(ReportMessage message, std::uint32_t headerWord4,
                                              std::uint32_t headerWord2, const ReportHeader* record);

template <typename Record>
const Record& ReportRecord(const ReportHeader* header) {
  return *reinterpret_cast<const Record*>(header);
}

}  // namespace dravon
