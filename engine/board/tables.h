// Static tables of the board: square geometry, attack sets, square-pair
// relations, per-man values, castling masks, material contributions and hash
// keys. Fixed data lives in board_tables.cpp; the rest is computed once by
// InitStaticTables() and is read-only afterwards.
//
// Every square index is file-major (a1 = 0, a2 = 1, b1 = 8); every per-man
// table is indexed by PieceCode (0 = empty, 1 unused).
#pragma once

#include <array>
#include <cstdint>

#include "engine/board/types.h"

namespace dravon {

// --- Geometry of single squares (fixed data) ---

// Bit 0 rank 8, 1 rank 1, 2 file h, 3 file a, 4 ranks 7-8, 5 ranks 1-2, 6 files g-h, 7 files a-b.
extern const std::uint8_t EdgeFlags[64];
// Directions 0..3 orthogonal (+1, -1, +8, -8), 4..7 diagonal (+7, -7, +9, -9). A step in direction d
// from s exists when (EdgeFlags[s] & DirEdgeMask[d]) == 0; the same test holds for knight steps.
extern const int StepDir[8];
extern const std::uint8_t DirEdgeMask[8];
extern const int KnightStep[8];
extern const std::uint8_t KnightEdgeMask[8];
constexpr int OppositeDir(int d) { return d ^ 1; }

extern const std::uint8_t RankOf[64];
extern const std::uint8_t FileOf[64];
// Square colours, a1 dark: the one definition every rule reads.
constexpr Bitboard DarkSquares = 0xAA55AA55AA55AA55;
constexpr bool IsDarkSquare(Square s) { return ((DarkSquares >> s) & 1) != 0; }
constexpr bool IsLightSquare(Square s) { return !IsDarkSquare(s); }
// By square: 1 dark, 0 light.
inline constexpr std::array<std::uint8_t, 64> SquareColour = [] {
  std::array<std::uint8_t, 64> colour{};
  for (Square s = 0; s < 64; ++s) colour[s] = IsDarkSquare(s) ? 1 : 0;
  return colour;
}();
extern const std::uint8_t RankAbove[64];  // rank bits above the square's rank
extern const std::uint8_t RankBelow[64];  // rank bits below the square's rank
extern const std::uint8_t RankBit[64];    // 1 << rank
extern const std::uint8_t NotRankBit[8];
// For a square on file f: entry f says whether file f - 1 exists, entry f + 1 whether file f + 1
// does (0xFF yes, 0x00 no; so entries 0 and 8 are 0x00).
extern const std::uint8_t AdjacentFileMask[9];
extern const Bitboard RankMask[8];
extern const std::uint8_t PopCount8[256];

constexpr Bitboard FileMask(int file) { return Bitboard{0xFF} << (8 * file); }
constexpr Bitboard RankMaskOf(int rank) { return Bitboard{0x0101010101010101} << rank; }

// --- Bitboard tables (computed) ---

extern Bitboard SquareBit[64];
extern Bitboard KnightAttacks[64];
extern Bitboard KingAttacks[64];
extern Bitboard BishopRays[64];  // empty-board diagonals
extern Bitboard RookRays[64];    // empty-board lines
// [c][s]: squares from which a pawn of colour c attacks s.
extern Bitboard PawnAttackers[2][64];
extern Bitboard Between[64][64];  // strictly between two squares on a line; else empty
extern Bitboard Ray[8][64];       // empty-board ray from the square in direction d
extern Bitboard PassedMask[2][64];
extern Bitboard AdjacentSpan[2][64];

// --- Square-pair byte tables (computed), indexed [a][b] ---

constexpr std::uint8_t RelDiagonal = 0x01;
constexpr std::uint8_t RelOrthogonal = 0x02;
constexpr std::uint8_t RelKnight = 0x04;
constexpr std::uint8_t RelAdjacent = 0x08;
constexpr std::uint8_t RelWhitePawnStep = 0x10;
constexpr std::uint8_t RelBlackPawnStep = 0x20;
constexpr std::uint8_t RelWhiteSpecial = 0x40;  // double steps from rank 2, e1-g1, e1-c1
constexpr std::uint8_t RelBlackSpecial = 0x80;  // double steps from rank 7, e8-g8, e8-c8

extern std::uint8_t Relation[64][64];
extern std::uint8_t DirectionTo[64][64];  // [t][o]: direction from o to t, 0xFF when no line
extern std::uint8_t KingDistance[64][64];

// --- Per-man tables (fixed data), indexed by PieceCode ---

extern const std::uint8_t QuietRelationMask[14];
extern const std::uint8_t CaptureRelationMask[14];
extern const std::uint8_t ManClass[14];  // 0 for an empty square
extern const std::uint8_t MvvVictim[14];
extern const std::uint8_t MvvAttacker[14];
extern const std::int32_t PieceValue[14];
extern const std::int32_t PromoValueDelta[14];

// ANDed into PlyRecord::flags for a man leaving (and arriving on) a square.
extern const std::uint8_t CastleMask[64];

// materialSignature contributions of one man (low half, high half).
extern const std::uint32_t MaterialLow[14];
extern const std::uint32_t MaterialHigh[14];
// New man of a promotion minus a pawn of its colour, each counter taken modulo its own width.
extern std::uint32_t PromoMaterialDeltaLow[14];
extern std::uint32_t PromoMaterialDeltaHigh[14];

// Piece-square values by PieceCode and square, each from the view of the man's
// own side (black entries are the rank mirror of white's). Make-move keeps the
// incremental score with them; the evaluation owns the values and fills the
// table once per process (InitEvalTables, engine/eval/psqt.h).
extern std::int32_t PieceSquareTable[14][64];

// --- Hash keys (fixed data) ---

using PieceKeyTable = std::array<std::array<std::uint64_t, 64>, 14>;
using CastleEpKeyTable = std::array<std::uint32_t, 48>;
extern const PieceKeyTable PieceKey;  // rows 0 and 1 are zero
extern const CastleEpKeyTable CastleEpKey;

// Builds every computed table; cheap to call again (later calls do nothing).
void InitStaticTables();

}  // namespace dravon
