/*
 * Two pawn terms built as set operations on bitboards: each template, run once per colour, filters
 * squares out of the attack or weak-stop sets in the scratch and hands them to the accumulators.
 * The scratch is only read here, so those sets must be final before either term runs.
 */
#include "engine/eval/pawn_targets.h"

#include "engine/board/tables.h"
#include "engine/eval/pawn_geometry.h"
#include "engine/eval/pawn_piece_tables.h"
#include "engine/eval/pawn_sets.h"

namespace dravon {

namespace {

template <Colour Us>
void HangingPawns(const PlyRecord& r, const EvalScratch& s, EvalAccumulators& acc) {
  constexpr Colour Them = Opponent(Us);
  const Bitboard attacked = PawnsOf<Us>(r) & AttacksOf<Them>(s);
  // A piece behind a pawn defends it only at the cost of an exchange.
  const Bitboard guarded = PawnAttacksOf<Us>(s) | KingAttacks[r.kingSquare[Us] & 63];
  acc.Files<Us>(TermHangingPawns, attacked & ~guarded, -HangingPawn);
}

template <Colour Us>
void Blockaders(const PlyRecord& r, const EvalScratch& s, EvalAccumulators& acc) {
  constexpr Colour Them = Opponent(Us);
  const Bitboard blockaders = r.men[Us] & ~r.men[ColouredCode<Us>(WhitePawn)];
  for (Bitboard on = blockaders & WeakStopsOf<Them>(s); on;) {
    const Square stop = PopLowest(on);
    // Mirrored for the pawn's colour, not the blockader's: a White piece on e4 stopping a Black e5
    // pawn reads the entry for e5.
    acc.Pieces<Us>(TermBlockaders, PawnPieceTables.blockade[RelativeSquare<Them>(stop)]);
  }
}

}  // namespace

void ScoreHangingPawns(const PlyRecord& r, const EvalScratch& s, EvalAccumulators& acc) {
  HangingPawns<White>(r, s, acc);
  HangingPawns<Black>(r, s, acc);
}

void ScoreBlockaders(const PlyRecord& r, const EvalScratch& s, EvalAccumulators& acc) {
  Blockaders<White>(r, s, acc);
  Blockaders<Black>(r, s, acc);
}

}  // namespace dravon
