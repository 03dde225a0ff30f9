/*
 * Scores the lone man standing between a target square and each slider aimed at it, by walking the
 * sliders one at a time and looking up a value for the man found. Both colours are instantiated at
 * the end because the template's body is here and not in the header.
 */
#include "engine/eval/xray_pins.h"

#include "engine/board/tables.h"
#include "engine/eval/pawn_geometry.h"

namespace dravon {

namespace {

// Whether an own man on `from` could take the slider on `slider` itself,
// along the line it shares with the target.
template <Colour Us>
bool CanTakeSlider(int code, Square from, Square slider, bool orthogonalLine) {
  switch (KindOf(code)) {
    case WhitePawn:
      // Nonzero just for a slider one step diagonally ahead, so a pawn blocking a rank or file
      // counts as pinned.
      return (PawnAttacks<Us>(SquareBit[from]) & SquareBit[slider]) != 0;
    case WhiteBishop:
      return !orthogonalLine;
    case WhiteRook:
      return orthogonalLine;
    case WhiteQueen:
      return true;
    case WhiteKing:
      return (KingAttacks[from] & SquareBit[slider]) != 0;
    default:
      return false;  // a knight never can
  }
}

}  // namespace

template <Colour Us>
int ScoreXrayPins(const PlyRecord& r, Square target, Bitboard orthogonal, Bitboard diagonal,
                  const std::int8_t (&values)[16]) {
  const Bitboard occupied = r.men[AllMen];
  int sum = 0;
  for (Bitboard sliders = (RookRays[target] & orthogonal) | (BishopRays[target] & diagonal); sliders;) {
    const Square slider = PopLowest(sliders);
    const Bitboard between = Between[target][slider] & occupied;
    // Masking with between - 1 clears the lowest man; whatever is left means a second blocker.
    if (between == 0 || (between & (between - 1)) != 0) continue;
    const Square man = LowestSquare(between);
    const int code = r.board[man];
    if (ColourOf(code) == Us &&
        CanTakeSlider<Us>(code, man, slider, (RookRays[target] & SquareBit[slider]) != 0))
      continue;
    // For Black the xor flips the colour bit, so one table serves both sides.
    sum += values[(code ^ Us) & 15];
  }
  return sum;
}

template int ScoreXrayPins<White>(const PlyRecord&, Square, Bitboard, Bitboard, const std::int8_t (&)[16]);
template int ScoreXrayPins<Black>(const PlyRecord&, Square, Bitboard, Bitboard, const std::int8_t (&)[16]);

}  // namespace dravon
