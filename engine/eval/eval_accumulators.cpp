/*
 * Names the evaluation terms and books their additions in the attached trace. The inline adders in
 * the header call the booking functions only when a trace is set, so the pointer is not checked
 * again here. Values stay in the colour's own view, so a gain for Black is booked as positive
 * although White's total falls. Bookings of one term add up, so the trace must start zeroed.
 */
#include "engine/eval/eval_accumulators.h"

#include <iterator>

namespace dravon {

const char* EvalTermName(EvalTerm term) {
  // Indexed by the enum value, so a new name goes at its term's position; the assertion checks
  // only the count.
  static constexpr const char* Names[] = {
      "pawn levers",
      "rooks on lever files",
      "supported levers",
      "knight adjustment",
      "knight blocking c-pawn",
      "knight pawn support",
      "knight outpost",
      "knight targets",
      "knight king approach",
      "knight shut in",
      "bishop pair",
      "bishop before own pawn",
      "bishop outpost",
      "bishop pawn colour",
      "bishop targets",
      "bishop trapped",
      "bishop diagonals",
      "bad bishop",
      "rook count",
      "rook wing segments",
      "rook pawn on its rank",
      "rook on seventh",
      "rook partners",
      "rook free squares",
      "rook file structure",
      "rook open file",
      "queen adjustment",
      "queen pins",
      "queen square and file",
      "queen king lines",
      "queen king contact",
      "queen king wing",
      "queen on edge file",
      "hanging pawns",
      "king pins",
      "king castled rooks",
      "king centre castling",
      "king shut-in rook",
      "king fianchetto",
      "king f-file",
      "blockaders",
  };
  static_assert(std::size(Names) == TermCount, "one name per term");
  return term >= 0 && term < TermCount ? Names[term] : "?";
}

void EvalAccumulators::BookPieces(Colour colour, EvalTerm term, int value) {
  trace->pieces[colour][term] += value;
}
void EvalAccumulators::BookFileMask(Colour colour, EvalTerm term, std::uint8_t fileMask, int value) {
  trace->files[colour][term].Add(fileMask, value);
}
// One byte per file; a value of -5 from Files or BatchFiles arrives as 251 in each lane.
void EvalAccumulators::BookLanes(Colour colour, EvalTerm term, std::uint64_t addend) {
  trace->files[colour][term].AddPerLane(addend);
}
void EvalAccumulators::BookPassedPawn(Square square, int value) {
  // The bit marks the square as scored, which tells a pawn worth 0 from no pawn.
  trace->passedSquares |= Bitboard{1} << square;
  trace->passedPawn[square] = value;
}

}  // namespace dravon
