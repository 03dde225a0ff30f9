// The position: the 67-byte PositionRecord in which a position enters the
// engine, and the PlyRecord, one per ply and search thread, holding the whole
// position with its derived state plus the node's search and evaluation fields.
//
// Copy-make: a move is made by copying the parent's block from `board` through
// `sight` into the child and updating it; nothing is ever undone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/board/types.h"

namespace dravon {

struct SearchThread;
struct SplitPoint;

struct PositionRecord {
  std::uint8_t board[64];   // PieceCode per square, file-major
  std::uint8_t sideToMove;  // 0 white, 1 black
  std::uint8_t epSquare;    // square passed over by a double step; rank index not 2 or 5 means none
  std::uint8_t castling;    // bit 0 W king-side, 1 B king-side, 2 W queen-side, 3 B queen-side
};
static_assert(sizeof(PositionRecord) == 67);

// Castling / state bits of PlyRecord::flags.
constexpr std::uint8_t CastleWhiteKing = 0x01;
constexpr std::uint8_t CastleBlackKing = 0x02;
constexpr std::uint8_t CastleWhiteQueen = 0x04;
constexpr std::uint8_t CastleBlackQueen = 0x08;
constexpr std::uint8_t EpPossible = 0x10;
constexpr std::uint8_t EndgamePhase = 0x20;
constexpr std::uint8_t NullMoveAllowed = 0x40;

// Bits of PlyRecord::nodeFlags (and of a split point's copy). Make-move clears
// them and sets ExtendRecapture; the search sets the others. The
// transposition table stores the byte with an entry and carries SingularMove
// and NoNullMove back into a node that finds it.
constexpr std::uint8_t AlphaRaised = 0x01;      // exact score
constexpr std::uint8_t FailHigh = 0x02;         // lower bound; takes precedence over AlphaRaised
constexpr std::uint8_t SingularMove = 0x04;     // carried from the entry into the node
constexpr std::uint8_t HasBestMove = 0x08;      // bestMove is valid
constexpr std::uint8_t ExtendRecapture = 0x10;  // a capture of a like man: the recapture is extended
constexpr std::uint8_t ExtendOthers = 0x20;     // set by the in-check node: evasions are extended
constexpr std::uint8_t ExtensionBits = ExtendRecapture | ExtendOthers;
constexpr std::uint8_t NoNullMove = 0x80;  // carried from the entry into the node
// The root's own meaning of the low bits while an iteration runs.
constexpr std::uint8_t FailLowResearch = 0x01;   // the first move failed low (until the iteration ends)
constexpr std::uint8_t FailHighResearch = 0x02;  // a move is being re-searched after a fail-high

// endgamePhase is set while phase is below half of the starting 74.
constexpr int EndgamePhaseLimit = 37;

constexpr std::uint8_t NotInCheck = 0xFF;
constexpr std::uint8_t DoubleCheck = 64;

// Eight independent byte / nibble counters; never let one carry into the next.
// low:  byte 0 egIndex, byte 1 pawnCounts (W low nibble, B high), byte 2 menCount, byte 3 phase
// high: nibbles from the lowest: WN, BN, WB, BB, WR, BR, WQ, BQ
struct MaterialSignature {
  std::uint32_t low;
  std::uint32_t high;

  constexpr int egIndex() const { return low & 0xFF; }
  constexpr int whitePawns() const { return (low >> 8) & 0x0F; }
  constexpr int blackPawns() const { return (low >> 12) & 0x0F; }
  constexpr int menCount() const { return (low >> 16) & 0xFF; }
  constexpr int phase() const { return (low >> 24) & 0xFF; }
  // Count of the given piece code (4..11) from the high half.
  constexpr int pieceCount(int code) const { return (high >> ((code - 4) * 4)) & 0x0F; }
};

// Field-wise arithmetic on the signature halves: every counter wraps within its
// own width and never carries or borrows into its neighbour. `tops` holds the
// top bit of each field of the half.
constexpr std::uint32_t SignatureLowTops = 0x80808880;   // bytes 0, 2, 3 and both nibbles of byte 1
constexpr std::uint32_t SignatureHighTops = 0x88888888;  // eight nibbles
constexpr std::uint32_t FieldAdd(std::uint32_t a, std::uint32_t b, std::uint32_t tops) {
  return ((a & ~tops) + (b & ~tops)) ^ ((a ^ b) & tops);
}
constexpr std::uint32_t FieldSub(std::uint32_t a, std::uint32_t b, std::uint32_t tops) {
  return ((a | tops) - (b & ~tops)) ^ ((a ^ ~b) & tops);
}
static_assert(FieldAdd(0x000000FF, 0x01, SignatureLowTops) == 0);
static_assert(FieldSub(0x00000000, 0x0100, SignatureLowTops) == 0x0F00);

// The endgame handler index: egIndex, or 255 (no handler) when the board holds
// so many pieces that the byte may have wrapped. 13 pieces of the largest
// weight (19) still fit in a byte, and no handler knows positions that large.
constexpr int EndgameIndex(const MaterialSignature& sig) {
  const int pieces = sig.menCount() - sig.whitePawns() - sig.blackPawns() - 2;
  return pieces > 13 ? 255 : sig.egIndex();
}

struct PlyRecord {
  // Rewritten by make-move.
  Move lastMove;
  std::uint8_t flags;
  std::uint8_t sideToMove;
  std::uint8_t nodeFlags;
  std::uint8_t checkSquare;
  std::uint8_t kingSquare[2];
  std::uint8_t plyIndex;
  std::uint8_t pliesSinceEval;
  std::uint8_t halfmoveClock;
  std::int8_t remainingDepth;

  // Copied from the parent as one block by make-move (board .. sight).
  std::uint8_t board[64];
  alignas(8) Bitboard men[15];
  Move* moveListEnd;
  SplitPoint* splitPoint;
  Bitboard sight[64];

  // Written by make-move, the search and the evaluation.
  std::int32_t incrementalScore;
  std::int32_t materialScore;
  std::int32_t pawnScore;
  std::int32_t evalScore;
  std::int32_t evalResult;
  std::int32_t alpha;
  std::int32_t beta;
  std::int32_t bestScore;
  std::uint64_t key;
  MaterialSignature materialSignature;
  std::uint32_t pawnKey;
  std::int32_t entryAlpha;
  Move bestMove;
  Move hashMove;
  Move killer1;
  std::uint8_t threadIndex;
  std::uint8_t savedFlags;
  std::uint16_t killer2;
  SearchThread* threadRecord;
  Move* preSearchEnd;
};

// Layout facts the copy-make relies on.
static_assert(offsetof(PlyRecord, board) < offsetof(PlyRecord, men));
static_assert(offsetof(PlyRecord, sight) + sizeof(Bitboard[64]) <= offsetof(PlyRecord, incrementalScore));
constexpr std::size_t CopyBlockBegin = offsetof(PlyRecord, board);
constexpr std::size_t CopyBlockEnd = offsetof(PlyRecord, sight) + sizeof(Bitboard[64]);

constexpr int MaxPly = 100;
constexpr int KeyHistorySize = 200;  // 100 game positions before the root, one slot per ply
constexpr int KeyHistoryRoot = 100;

extern const PositionRecord StartPosition;

// The full key: castling and en-passant entropy in the high half.
std::uint64_t FullKey(const PlyRecord& r);

// Loads a position into the main thread's root record. Permissive by design:
// any bytes are accepted; validation belongs to the FEN reader and game set-up.
void SetPosition(const PositionRecord& record);

// Derived state from scratch, each usable alone.
void RebuildMen(PlyRecord& r);
void FindKings(PlyRecord& r);
void ComputeMaterial(PlyRecord& r);
// Clears the rights the board contradicts in `r` and returns them; a caller
// that keeps a record below (the root's) copies them there itself.
std::uint8_t SanitizeCastling(PlyRecord& r);
std::uint64_t ComputeKey(const PlyRecord& r);
std::uint32_t ComputePawnKey(const PlyRecord& r);
void ComputeSight(PlyRecord& r);  // from `board` alone

// All of the above plus the check square, from `board`, `sideToMove` and the
// castling bits of `flags`; returns the sanitized castling rights, which the
// caller also owes the record below.
std::uint8_t RebuildDerivedState(PlyRecord& r);

}  // namespace dravon
