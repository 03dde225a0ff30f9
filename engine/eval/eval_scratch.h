// EvalScratch: the working record of one evaluation. It lives in the storage
// of the next ply's PlyRecord, which is free until a move is made from the
// evaluated position; make-move then overwrites it. Its contents are valid from
// the evaluation until that next move.
//
// It is confined to the block make-move copies (board through sight), so it
// never touches the fields that belong to the ply for the whole search
// (killers, threadIndex, threadRecord, preSearchEnd), nor the next ply's
// header: the selective-depth marker in its lastMove must survive until a
// move is really made into that ply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "engine/board/position.h"

namespace dravon {

struct EvalScratch {
  // Final multiplier / 128 by the side that is ahead. The scale bytes open the
  // record so that they can be read and adjusted together as one word.
  std::uint8_t scaleWhiteAhead;
  std::uint8_t scaleBlackAhead;
  std::uint8_t scaleReserved[2];  // the rest of the scale word; always 0
  std::int32_t unscaledScore;     // phase-weighted material plus the hashed terms, before scaling
  // Per king (White, Black): 8 files a-c, 16 d-e, 24 f-h; 0 for both in the
  // endgame phase. Table variants are picked by class / 8.
  std::int32_t kingClass[2];

  // Pawn sets (pawn_sets.h). Recomputed on every full evaluation:
  Bitboard whitePawnAttacks;
  Bitboard blackPawnAttacks;
  Bitboard whitePawnDoubleAttacks;
  Bitboard blackPawnDoubleAttacks;
  Bitboard rammedPawns;           // pawns of either colour with an enemy pawn directly in front
  Bitboard pawnsUnderPawnAttack;  // pawns of either colour attacked by an enemy pawn
  // Built on a pawn-hash miss only; stale after a hit:
  Bitboard frontPawns;  // per file, White's highest and Black's lowest pawn
  Bitboard whitePawnPaths;
  Bitboard blackPawnPaths;
  Bitboard whiteSafeAdvance;
  Bitboard blackSafeAdvance;
  // The pawn structure's contact squares; the full evaluation replaces both
  // with the lever squares of the two colours before the piece terms.
  Bitboard whiteContactSquares;
  Bitboard blackContactSquares;
  Bitboard whiteOutpostSquares;
  Bitboard blackOutpostSquares;
  std::uint8_t weakFiles[2];
  // Restored from the pawn hash on a hit:
  std::uint8_t pawnFiles[2];    // per colour, bit f = file f holds a pawn
  std::uint8_t passedFiles[2];  // per colour, files with a passed pawn
  // White on light, White on dark, Black on light, Black on dark.
  std::int8_t pawnColourWeights[4];
  std::int8_t pieceAdjust[8];  // see PieceAdjustSlot
  Bitboard passedPawns;
  Bitboard weakPawns;
  Bitboard openSegments;  // per file, the squares between the two sides' front pawns
  Bitboard fixedPawns;    // pawns that can neither advance nor be freed
  Bitboard contactPawns;  // pawns that are or can come under enemy pawn attack

  // Piece terms (piece_terms.h), rebuilt on every full evaluation. The weak
  // stops and the contact squares are set just before the piece terms
  // (pawn_levers.h); on a pawn-hash hit those contact squares are the only
  // valid ones.
  Bitboard whiteWeakStops;  // squares directly in front of White pawns in weakPawns
  Bitboard blackWeakStops;  // squares directly in front (one rank lower) of Black weak pawns
  Bitboard outpostSquares;  // knights and bishops of either colour on a pawn-defended outpost
  // Union of the attack sets of one colour's men of one kind.
  Bitboard whiteKnightAttacks;
  Bitboard blackKnightAttacks;
  Bitboard whiteBishopAttacks;
  Bitboard blackBishopAttacks;
  Bitboard whiteRookAttacks;
  Bitboard blackRookAttacks;
  Bitboard whiteQueenAttacks;
  Bitboard blackQueenAttacks;
  // Squares attacked by a colour, grown while the piece terms run: pawns,
  // then knights, bishops, rooks (after the rooks of both colours), and after
  // the queens of both colours the queens and the king. Complete afterwards.
  Bitboard whiteAttacks;
  Bitboard blackAttacks;
  std::uint8_t bishopFlags[2];  // per colour, BishopFlag bits
};

enum BishopFlag : std::uint8_t {
  NoBishop = 0x01,
  BishopsOnBothColours = 0x02,
};

// Slots of EvalScratch::pieceAdjust, read by the piece terms.
enum PieceAdjustSlot : int {
  KnightAdjust = 0,  // one byte for both colours: White adds it, Black subtracts it
  ReservedAdjust = 1,
  WhiteRookCounter = 2,
  BlackRookCounter = 3,
  WhiteQueenAdjust = 4,
  BlackQueenAdjust = 5,
  WhiteKingCentre = 6,  // raw score points, not 8-point steps
  BlackKingCentre = 7,
};

// Index into pawnColourWeights: colour of the pawns, then SquareColour (1 dark).
constexpr int ColourWeightIndex(int colour, int squareColour) { return 2 * colour + squareColour; }

// Colour-indexed views of the piece-term sets, for code written once for
// both colours.
template <Colour C>
Bitboard& AttacksOf(EvalScratch& s) {
  return C == White ? s.whiteAttacks : s.blackAttacks;
}
template <Colour C>
Bitboard& KnightAttacksOf(EvalScratch& s) {
  return C == White ? s.whiteKnightAttacks : s.blackKnightAttacks;
}
template <Colour C>
Bitboard& BishopAttacksOf(EvalScratch& s) {
  return C == White ? s.whiteBishopAttacks : s.blackBishopAttacks;
}
template <Colour C>
Bitboard& RookAttacksOf(EvalScratch& s) {
  return C == White ? s.whiteRookAttacks : s.blackRookAttacks;
}
template <Colour C>
Bitboard& QueenAttacksOf(EvalScratch& s) {
  return C == White ? s.whiteQueenAttacks : s.blackQueenAttacks;
}
template <Colour C>
Bitboard& WeakStopsOf(EvalScratch& s) {
  return C == White ? s.whiteWeakStops : s.blackWeakStops;
}

static_assert(std::is_trivial_v<EvalScratch> && std::is_standard_layout_v<EvalScratch>);
static_assert(alignof(EvalScratch) <= alignof(PlyRecord));
// The first aligned byte of the copied block: 16 bytes into the record.
constexpr std::size_t EvalScratchOffset =
    (CopyBlockBegin + alignof(EvalScratch) - 1) / alignof(EvalScratch) * alignof(EvalScratch);
static_assert(EvalScratchOffset + sizeof(EvalScratch) <= CopyBlockEnd,
              "scratch must stay inside the bytes make-move overwrites");
static_assert(CopyBlockEnd <= offsetof(PlyRecord, killer1) &&
              CopyBlockEnd <= offsetof(PlyRecord, threadIndex) &&
              CopyBlockEnd <= offsetof(PlyRecord, threadRecord));

// Starts the scratch of `evaluated` in the next record's storage (no bytes are
// written). Only Evaluate calls this.
inline EvalScratch& BeginEvalScratch(PlyRecord* evaluated) {
  return *::new (static_cast<void*>(reinterpret_cast<unsigned char*>(evaluated + 1) + EvalScratchOffset))
      EvalScratch;
}

// The scratch left by the last evaluation of `evaluated`.
inline EvalScratch& EvalScratchOf(PlyRecord* evaluated) {
  return *std::launder(
      reinterpret_cast<EvalScratch*>(reinterpret_cast<unsigned char*>(evaluated + 1) + EvalScratchOffset));
}

}  // namespace dravon
