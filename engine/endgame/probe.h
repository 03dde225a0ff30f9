// The record one endgame handler works on, and the colour-relative views that
// let each rule be written once for the side it favours (template on the
// colour) so that its mirror is exact by construction.
#pragma once

#include <cstdint>

#include "engine/board/position.h"
#include "engine/board/tables.h"
#include "engine/eval/eval_scratch.h"

namespace dravon {

// How a handler ended the evaluation, for traces: FinishExit, DrawExit or
// DeadDrawExit (exits.h), or not at all.
enum class EndgameExit : std::uint8_t { None, Finish, Draw, DeadDraw };

struct EndgameProbe {
  PlyRecord* record;  // the evaluated position; record[-1] is its parent
  EvalScratch* scratch;
  MaterialSignature signature;
  // The evaluation's phase-weighted material before this handler, from White's
  // view: the rules that replace the material balance by their own estimate
  // read it here.
  std::int32_t unscaledWhite;
  bool finished;  // set by the exits: the record already holds the final results
  EndgameExit exit = EndgameExit::None;
};

// A handler returns its adjustment from White's view, or ends through an exit
// (exits.h), whose return value the dispatch ignores.
using EndgameHandler = std::int32_t (*)(EndgameProbe&);

template <Colour Us>
inline constexpr Colour Them = Us == White ? Black : White;

// Converts a value between Us's view and White's (the map is its own inverse).
template <Colour Us>
constexpr std::int32_t ForWhite(std::int32_t v) {
  return Us == White ? v : -v;
}

// A square as Us sees the board: Black's view is mirrored in rank, so every
// rule reads "up the board" for the side it is written for.
template <Colour Us>
constexpr Square Relative(Square s) {
  return Us == White ? s : s ^ 7;
}

template <Colour Side>
int PawnCount(const EndgameProbe& p) {
  return Side == White ? p.signature.whitePawns() : p.signature.blackPawns();
}

template <Colour Side>
std::uint8_t& ScaleAhead(EndgameProbe& p) {
  return Side == White ? p.scratch->scaleWhiteAhead : p.scratch->scaleBlackAhead;
}

// The square of Side's man of kind `whiteCode` (the white code of the kind),
// seen by Us. Only for kinds the piece set says Side has exactly once.
template <Colour Us, Colour Side>
Square RelativeSquareOf(const EndgameProbe& p, int whiteCode) {
  return Relative<Us>(LowestSquare(p.record->men[whiteCode + Side]));
}

template <Colour Us, Colour Side>
Square RelativeKing(const EndgameProbe& p) {
  return Relative<Us>(p.record->kingSquare[Side]);
}

constexpr bool IsLightSquare(Square s) { return ((FileOfSquare(s) + RankOfSquare(s)) & 1) != 0; }

}  // namespace dravon
