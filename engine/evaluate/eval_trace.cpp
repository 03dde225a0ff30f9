/*
 * Turns one evaluation into readable text by running it for real, then recomputing the parts whose
 * inner values the evaluation doesn't keep. FormatEvalTrace first calls EvaluateStandalone, which
 * derives the record's state and books the piece and passed-pawn terms in a trace. It then repeats
 * the phase weighting, the pawn structure and the endgame step on local copies and prints each
 * stage in turn. The helpers append to one shared string. When the endgame step ends the
 * evaluation, the text stops there with the result.
 */
#include "engine/evaluate/eval_trace.h"

#include <cstdarg>
#include <cstdio>

#include "engine/endgame/endgame.h"
#include "engine/eval/eval_accumulators.h"
#include "engine/eval/eval_scratch.h"
#include "engine/eval/pawn_hash.h"
#include "engine/eval/pawn_structure.h"
#include "engine/eval/score_math.h"
#include "engine/evaluate/evaluate.h"

namespace dravon {

namespace {

// printf-style, so the compiler checks every line's arguments against its format.
[[gnu::format(printf, 2, 3)]] void Line(std::string& out, const char* format, ...) {
  // A line longer than 159 characters is cut, not overflowed: vsnprintf keeps within the buffer
  // and terminates it. Widen the buffer along with any longer format.
  char text[160];
  std::va_list values;
  va_start(values, format);
  std::vsnprintf(text, sizeof text, format, values);
  va_end(values);
  out += text;
  out += '\n';
}

// Each term with pieces (pieces, kings, and the pawn terms they decide)
// with its pieces part (A) and its file-lane part (L, summed over the
// files), per colour from that colour's own side; the total is White's side,
// in 8-point steps.
void FormatPieceTerms(std::string& out, const EvalTermTrace& trace) {
  Line(out, "terms with pieces (8-point steps)  White   A     L   Black   A     L");
  std::int32_t total = 0;
  for (int term = 0; term < TermCount; ++term) {
    const std::int32_t whitePieces = trace.pieces[White][term];
    const std::int32_t blackPieces = trace.pieces[Black][term];
    const int whiteFiles = trace.files[White][term].WideSum();
    const int blackFiles = trace.files[Black][term].WideSum();
    // Added before the skip below, so the total covers each term whether or not its row is
    // printed. Black's share is negated here, while the row shows it from Black's own side.
    total += whitePieces + whiteFiles - blackPieces - blackFiles;
    if (whitePieces == 0 && blackPieces == 0 && whiteFiles == 0 && blackFiles == 0) continue;
    Line(out, "  %-28s        %5d %5d         %5d %5d", EvalTermName(static_cast<EvalTerm>(term)),
         whitePieces, whiteFiles, blackPieces, blackFiles);
  }
  // Evaluate multiplies its term total by 8 before the side-ahead scale is applied, so the bracket
  // gives points that are not yet scaled.
  Line(out, "  terms with pieces total                  %6d  (x 8 = %d)", total, 8 * total);
}

// Each passed pawn's advance, from its own side, and the total from White's.
void FormatPassedPawns(std::string& out, const EvalTermTrace& trace, const PlyRecord& r) {
  if (trace.passedSquares == 0) return;
  Line(out, "passed pawns (8-point steps)");
  std::int32_t total = 0;
  // PopLowest empties a local copy of the set. Squares are numbered file by file, so the pawns
  // come out from the a-file to the h-file and, within a file, from rank 1 upwards.
  for (Bitboard passed = trace.passedSquares; passed;) {
    const Square sq = PopLowest(passed);
    const bool white = r.board[sq] == WhitePawn;
    total += white ? trace.passedPawn[sq] : -trace.passedPawn[sq];
    Line(out, "  %c%c                          %s %4d", 'a' + FileOfSquare(sq), '1' + RankOfSquare(sq),
         white ? "White" : "Black", trace.passedPawn[sq]);
  }
  Line(out, "  passed pawns total                       %6d  (x 8 = %d)", total, 8 * total);
}

// A piece set as letters, White's men first: "NB v N", "- v Q".
std::string PieceSetText(std::uint32_t pieceCounts) {
  // Each count takes four bits, White's and Black's alternating by kind: 0x111 is one White
  // knight, one Black knight and one White bishop, giving "NB v N". A count of zero appends
  // nothing, and a side that added no letter gets a dash.
  std::string text;
  for (int side = White; side <= Black; ++side) {
    if (side == Black) text += " v ";
    const std::size_t start = text.size();
    for (int kind = 0; kind < 4; ++kind)
      text.append((pieceCounts >> (4 * (2 * kind + side))) & 0x0F, "NBRQ"[kind]);
    if (text.size() == start) text += '-';
  }
  return text;
}

// The endgame step, run again on a copy of the record and its parent: the
// handler's rule, its adjustment, the scale bytes it leaves and how it ended.
// Returns true when an exit ended the evaluation there: no later term counts.
bool FormatEndgame(std::string& out, const PlyRecord* record, std::int32_t material,
                   std::uint8_t startScale) {
  const MaterialSignature signature = record->materialSignature;
  const int index = EndgameIndex(signature);
  if (index >= EndgameHandlerCount) return false;
  // The step writes its result into the record it is given, so it works on copies and the
  // evaluated record keeps its own. Both are copied side by side because the parent must stay
  // reachable at index -1; the caller's record therefore needs a valid one before it.
  PlyRecord copy[2] = {record[-1], record[0]};
  EvalScratch scratch{};
  scratch.scaleWhiteAhead = scratch.scaleBlackAhead = startScale;
  const EndgameOutcome outcome = EndgameTerm(&copy[1], scratch, material);
  const char* name = EndgameRuleName(signature.high);
  Line(out, "endgame handler %-2d  %-10s %s", index, PieceSetText(signature.high).c_str(),
       name ? name : "(no rule for these pieces)");
  // Evaluate adds the adjustment only when it goes on, so a finished endgame shows just its exit
  // value.
  if (!outcome.finished) Line(out, "  adjustment                               %6d", outcome.adjustment);
  Line(out, "  scales (x/128) when ahead  White %4d  Black %4d  (from %d)", scratch.scaleWhiteAhead,
       scratch.scaleBlackAhead, startScale);
  const PlyRecord& r = copy[1];
  // evalResult is seen by the side that just moved. With White to move that is Black, so 30 is
  // printed as -30.
  const std::int32_t final = r.sideToMove == White ? -r.evalResult : r.evalResult;
  switch (outcome.exit) {
    case EndgameExit::None:
      Line(out, "  exit                       none, the evaluation goes on");
      break;
    case EndgameExit::Finish:
      Line(out, "  exit                       finish  %6d", final);
      break;
    case EndgameExit::Draw:
      Line(out, "  exit                       draw    %6d", final);
      break;
    case EndgameExit::DeadDraw:
      Line(out, "  exit                       dead draw      0");
      break;
  }
  return outcome.finished;
}

}  // namespace

std::string FormatEvalTrace(PlyRecord* record) {
  EvalTermTrace pieces{};
  // This must come first: it sets the pawnKey and incrementalScore that the steps below read, and
  // fills the trace they print.
  const std::int32_t result = ToWhiteView(*record, EvaluateStandalone(record, &pieces));
  const PlyRecord& r = *record;

  // Lines from here to the start scale repeat step 1 of Evaluate with its constants written out,
  // so a change there must be made here too. A phase of 74 becomes 10, which gives a material
  // weight of 170/128 and a start scale of 118.
  const int p = r.materialSignature.phase() & 63;
  // The rounding comes before the change of view, as in Evaluate: at p = 10 a score of -1 gives
  // -170 / 128, floored to -2 and shown as 2 with White to move. Negating first would give 1.
  const std::int32_t material = ToWhiteView(r, FloorDiv128(r.incrementalScore * (180 - p)));
  const auto startScale = static_cast<std::uint8_t>(113 + p / 2);
  EvalScratch scratch{};
  scratch.scaleWhiteAhead = scratch.scaleBlackAhead = startScale;
  PawnStructureTerms t{};
  // The null slot keeps this run away from the pawn hash, and computing afresh fills the detail in
  // t and the king-centre bytes, which a hash hit would not bring.
  const std::int32_t pawns = EvaluatePawnStructure(r, scratch, nullptr, PawnProbeKey(r), &t);

  std::string out;
  Line(out, "All values from White's side unless a colour is named; a colour's own terms count");
  Line(out, "for that colour and are subtracted for Black. Pawn terms are in 8-point steps.");
  Line(out, "material and piece squares (phase %2d)      %6d", p, material);
  // After such an exit the piece trace was never filled, so the tables below would show only
  // zeros.
  if (FormatEndgame(out, record, material, startScale)) {
    Line(out, "evaluation                                 %6d", result);
    return out;
  }
  Line(out, "pawn structure                             %6d  (8 x %d)", pawns, t.sum);
  Line(out, "  centre formation                         %6d", t.centreFormation);
  Line(out, "  outposts                    White %4d  Black %4d", t.outposts[White], t.outposts[Black]);
  for (int file = 7; file >= 0; --file)
    Line(out, "  file %c                      White %4d  Black %4d", 'a' + file, t.fileParts[file][White],
         t.fileParts[file][Black]);
  Line(out, "  rammed pairs                             %6d", t.rammedPairs);
  Line(out, "  weak-file span              White %4d  Black %4d", t.weakFileSpan[White],
       t.weakFileSpan[Black]);
  Line(out, "  passed-file span            White %4d  Black %4d", t.passedFileSpan[White],
       t.passedFileSpan[Black]);
  Line(out, "  endgame king                White %4d  Black %4d", t.endgameKing[White], t.endgameKing[Black]);
  Line(out, "  king shelter                White %4d  Black %4d", t.kingShelter[White], t.kingShelter[Black]);
  Line(out, "  file lanes a-h    %4d %4d %4d %4d %4d %4d %4d %4d  sum %d", t.lanes.Lane(0), t.lanes.Lane(1),
       t.lanes.Lane(2), t.lanes.Lane(3), t.lanes.Lane(4), t.lanes.Lane(5), t.lanes.Lane(6), t.lanes.Lane(7),
       t.lanes.Sum());
  Line(out, "  king-centre bytes           White %4d  Black %4d", scratch.pieceAdjust[WhiteKingCentre],
       scratch.pieceAdjust[BlackKingCentre]);
  FormatPieceTerms(out, pieces);
  FormatPassedPawns(out, pieces, r);
  Line(out, "scale changes                White %+4d  Black %+4d", t.scaleChange[White],
       t.scaleChange[Black]);
  // These are the scales the real evaluation ended with, not those of the local scratch, which
  // lacks the endgame step's changes. They live in the record after this one, so nothing may
  // overwrite that record before this point.
  const EvalScratch& final = EvalScratchOf(record);
  Line(out, "scales (x/128) when ahead    White %4d  Black %4d", final.scaleWhiteAhead,
       final.scaleBlackAhead);
  Line(out, "evaluation                                 %6d", result);
  return out;
}

}  // namespace dravon
