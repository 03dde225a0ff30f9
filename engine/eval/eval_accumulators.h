// The three White's-side totals the full evaluation's terms leave: the piece
// accumulator (A), the file-count accumulator (eight 8-bit lanes, L) and the
// passed-pawn sum. Every term is written once for both colours and adds its
// value from its own colour's side; Black's is subtracted here.
//
// A and the lane total are summed in 32 bits at the end: an 8-bit wrap would
// turn a large advantage into a large disadvantage.
//
// With a trace attached, each addition is also booked under its term and
// colour, from that colour's own side, for `dravon eval --trace`.
#pragma once

#include <cstdint>

#include "engine/board/types.h"
#include "engine/eval/file_lanes.h"

namespace dravon {

// In the order the full evaluation runs them.
enum EvalTerm : int {
  // Levers.
  TermPawnLevers,
  TermLeverRooks,
  TermSupportedLevers,
  // Knights.
  TermKnightAdjust,
  TermKnightC3Block,
  TermKnightPawnSupport,
  TermKnightOutpost,
  TermKnightTargets,
  TermKnightKingApproach,
  TermKnightTrapped,
  TermBishopPair,
  // Bishops.
  TermBishopBlocksPawn,
  TermBishopOutpost,
  TermBishopPawnColour,
  TermBishopTargets,
  TermBishopTrapped,
  TermBishopDiagonals,
  TermBadBishop,
  // Rooks.
  TermRookCount,
  TermRookWingSegments,
  TermRookPawnOnRank,
  TermRookSeventh,
  TermRookPartners,
  TermRookFreeSquares,
  TermRookFileStructure,
  TermRookOpenFile,
  // Queens.
  TermQueenAdjust,
  TermQueenPins,
  TermQueenSquare,
  TermQueenKingLines,
  TermQueenKingContact,
  TermQueenKingWing,
  TermQueenEdge,
  // Pawns attacked and covered by neither a pawn nor the king.
  TermHangingPawns,
  // King position.
  TermKingPins,
  TermKingCastledRooks,
  TermKingCentreCastling,
  TermKingShutInRook,
  TermKingFianchetto,
  TermKingFFile,
  // Pieces on the stop squares of weak pawns.
  TermBlockaders,
  TermCount
};

const char* EvalTermName(EvalTerm term);

struct EvalTermTrace {
  std::int32_t pieces[2][TermCount];  // by colour, from its own side
  FileLanes files[2][TermCount];      // by colour, from its own side
  Bitboard passedSquares;             // the passed pawns scored
  std::int32_t passedPawn[64];        // by square, from the pawn's own side
};

struct EvalAccumulators {
  std::int32_t pieces = 0;
  FileLanes files;
  std::int32_t passedPawns = 0;
  EvalTermTrace* trace = nullptr;

  // The additions are forced inline, with the booking out of line, so that
  // the totals stay in registers across a term family.
  template <Colour Us>
  [[gnu::always_inline]] void Pieces(EvalTerm term, int value) {
    pieces += Us == White ? value : -value;
    if (trace != nullptr) [[unlikely]]
      BookPieces(Us, term, value);
  }
  // `value` on the lane of every file of the mask (bit f = file f).
  template <Colour Us>
  [[gnu::always_inline]] void FileMask(EvalTerm term, std::uint8_t fileMask, int value) {
    files.Add(fileMask, Us == White ? value : -value);
    if (trace != nullptr) [[unlikely]]
      BookFileMask(Us, term, fileMask, value);
  }
  // `value` on the lane of every file that holds a square of `squares`.
  template <Colour Us>
  [[gnu::always_inline]] void Files(EvalTerm term, Bitboard squares, int value) {
    const FileLanes::Bytes weights = FileLanes::Bytes{} + static_cast<std::uint8_t>(Us == White ? value : -value);
    files.AddPerLane(FileLanes::WeightsOnFiles(squares, weights));
    if (trace != nullptr) [[unlikely]]
      BookLanes(Us, term, FileLanes::OnePerFile(squares) * static_cast<std::uint8_t>(value));
  }
  // Byte f of `laneWeights` on the lane of every file that holds a square of
  // `squares`.
  template <Colour Us>
  [[gnu::always_inline]] void FileWeights(EvalTerm term, Bitboard squares, std::uint64_t laneWeights) {
    const FileLanes::Bytes addend = FileLanes::WeightsOnFiles(squares, FileLanes::ToBytes(laneWeights));
    if (Us == White)
      files.AddPerLane(addend);
    else
      files.SubtractPerLane(addend);
    if (trace != nullptr) [[unlikely]]
      BookLanes(Us, term, FileLanes::ToWord(addend));
  }
  // `weight` on a file's lane for every square of `squares` on that file.
  template <Colour Us>
  [[gnu::always_inline]] void FilesPerSquare(EvalTerm term, Bitboard squares, int weight) {
    const std::uint64_t addend = FileLanes::CountsPerFile(squares) * static_cast<std::uint64_t>(weight);
    if (Us == White)
      files.AddPerLane(addend);
    else
      files.SubtractPerLane(addend);
    if (trace != nullptr) [[unlikely]]
      BookLanes(Us, term, addend);
  }

  // Files<Us> for several terms of one man, gathered apart and added to the
  // lanes once.
  struct FileBatch {
    FileLanes::Bytes sum{};
  };
  template <Colour Us>
  [[gnu::always_inline]] void BatchFiles(FileBatch& batch, EvalTerm term, Bitboard squares, int value) {
    const FileLanes::Bytes weights = FileLanes::Bytes{} + static_cast<std::uint8_t>(Us == White ? value : -value);
    batch.sum += FileLanes::WeightsOnFiles(squares, weights);
    if (trace != nullptr) [[unlikely]]
      BookLanes(Us, term, FileLanes::OnePerFile(squares) * static_cast<std::uint8_t>(value));
  }
  template <Colour Us>
  [[gnu::always_inline]] void AddFileBatch(const FileBatch& batch) {
    files.AddPerLane(batch.sum);
  }

  // One passed pawn's value, from its own side.
  template <Colour Us>
  [[gnu::always_inline]] void PassedPawn(Square square, int value) {
    passedPawns += Us == White ? value : -value;
    if (trace != nullptr) [[unlikely]]
      BookPassedPawn(square, value);
  }

  // T of the combination step, White's side.
  // In 32 bits, not the 8-bit width the terms were once summed in: a wrap
  // would turn a large advantage into a large disadvantage.
  std::int32_t Total() const { return pieces + files.WideSum() + passedPawns; }

 private:
  [[gnu::cold]] void BookPieces(Colour colour, EvalTerm term, int value);
  [[gnu::cold]] void BookFileMask(Colour colour, EvalTerm term, std::uint8_t fileMask, int value);
  [[gnu::cold]] void BookLanes(Colour colour, EvalTerm term, std::uint64_t addend);
  [[gnu::cold]] void BookPassedPawn(Square square, int value);
};

}  // namespace dravon
