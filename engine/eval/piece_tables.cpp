// Piece-term and king-safety weights, in 8-point steps, from White's side. Square tables are
// board diagrams: the first row is rank 8, the last rank 1, files a to h.
#include "engine/eval/piece_tables.h"

#include "engine/board/types.h"
#include "engine/eval/diagram.h"

namespace dravon {

// Holds the piece and king weights as literal data and turns those drawn as board diagrams into
// the file-major square tables of PieceTables. Until BuildPieceTables has run, PieceTables is all
// zeros, so it must run before the first evaluation. The small arrays by file, file count or piece
// code are constants and need no build.
PieceSquareTables PieceTables;

namespace {

// clang-format off
const Diagram KnightOutpostSource = {
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  1,  1,  1,  1,  0,  0,
      0,  1,  2,  3,  3,  2,  1,  0,
      0,  1,  2,  2,  2,  2,  1,  0,
      0,  1,  1,  1,  1,  1,  1,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
};
// Comes on top of the plain outpost value, so a pawn-defended knight on d6 earns 3 + 4 = 7 steps,
// while one on b6 keeps just its 1.
const Diagram KnightOutpostDefendedSource = {
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  1,  1,  1,  1,  0,  0,
      0,  0,  1,  4,  4,  1,  0,  0,
      0,  0,  2,  2,  2,  2,  0,  0,
      0,  0,  1,  1,  1,  1,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
};
// Unlike the knight diagrams this one goes below zero: an outpost on the rim costs 1 on a5, 2 on
// a6 and 3 on a7.
const Diagram BishopOutpostSource = {
      0,  0,  0,  0,  0,  0,  0,  0,
     -3, -1,  0,  1,  1,  0, -1, -3,
     -2,  1,  2,  3,  3,  2,  1, -2,
     -1,  1,  2,  2,  2,  2,  1, -1,
      0,  1,  1,  1,  1,  1,  1,  0,
      0,  1,  1,  1,  1,  1,  1,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
};
// Non-zero on the third rank only, so what counts is a bishop shutting in a pawn that has not
// moved. The d- and e-files cost 6, the b- and g-files nothing.
const Diagram BishopBlocksPawnSource = {
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
     -1,  0, -1, -6, -6, -1,  0, -1,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
};
// The diagonal towards the a-file; the one towards the h-file is its mirror
// from file to file.
const Diagram BishopDiagonalUpLeftSource = {
      6,  4,  2,  0, -2, -4, -6, -8,
      4,  4,  2,  0, -2, -4, -6, -8,
      2,  2,  2,  0, -2, -4, -6, -8,
     -2,  0,  0,  0, -2, -4, -6, -8,
     -4, -4, -2, -2, -2, -4, -6, -8,
     -6, -6, -6, -4, -4, -4, -6, -8,
     -8, -8, -8, -8, -6, -6, -6, -8,
    -10,-10,-10,-10,-10, -8, -8, -8,
};
// The value follows the pawn's advance, on the c-file from 1 on c2 to 4 on c6 and c7. A pawn
// cannot stand on the first or last rank, so those rows are filler.
const Diagram RookBehindOwnPawnSource = {
      0,  0,  0,  0,  0,  0,  0,  0,
      3,  4,  4,  4,  4,  4,  4,  3,
      3,  4,  4,  4,  4,  4,  4,  3,
      2,  3,  3,  3,  3,  3,  3,  2,
      1,  2,  2,  3,  3,  2,  2,  1,
      1,  1,  1,  1,  1,  1,  1,  1,
      1,  1,  1,  1,  1,  1,  1,  1,
      0,  0,  0,  0,  0,  0,  0,  0,
};
// The order of the four diagrams must match KingClassRow, because they are copied by row number.
// The rows differ widely: a queen on g7 scores 7 against a king on files f-h and 0 against one on
// a-c.
const Diagram QueenSquareSource[KingClassRows] = {
    {  // endgame: the centre
      0,  0,  0,  1,  1,  0,  0,  0,
      0,  0,  1,  2,  2,  1,  0,  0,
      0,  1,  2,  3,  3,  2,  1,  0,
      0,  1,  2,  3,  3,  2,  1,  0,
      0,  0,  1,  2,  2,  1,  0,  0,
      0,  0,  0,  1,  1,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
    },
    {  // enemy king on files a-c
      5,  6,  5,  3,  0,  0,  0,  0,
      4,  5,  5,  4,  2,  1,  0,  0,
      3,  5,  4,  3,  1,  1,  0,  0,
      3,  3,  4,  1,  1,  1,  0,  0,
      2,  2,  3,  1,  1,  1,  0,  0,
      1,  1,  2,  1,  1,  0,  0,  0,
      0,  0,  1,  0,  2,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
    },
    {  // enemy king on d or e
      0,  3,  2,  2,  2,  2,  3,  2,
      0,  0,  3,  5,  5,  4,  3,  3,
      0,  0,  4,  5,  5,  4,  3,  3,
      0,  0,  1,  3,  3,  3,  2,  2,
      0,  0,  1,  2,  2,  0,  0,  0,
      0,  1,  1,  1,  1,  1,  0,  0,
      0,  0,  2,  2,  2,  0,  0,  0,
      0,  0,  1,  3,  1,  0,  0,  0,
    },
    {  // enemy king on files f-h
     -1,  1,  2,  4,  5,  6,  7,  6,
     -1, -1,  1,  2,  3,  6,  7,  7,
     -1,  0, -1,  0,  2,  4,  6,  3,
     -2,  0, -1,  1,  2,  3,  3,  4,
     -2,  0, -1,  1,  2,  2,  3,  3,
     -2, -2, -1,  1,  2,  2,  3,  2,
     -2, -1,  1,  0,  0,  0,  0,  0,
     -1, -1, -1, -1, -1,  0,  0,  0,
    },
};
// The entries end up in int8_t, so -96 leaves little room before the limit of -128. Walking up the
// g-file, the king goes from 9 on g1 to 8, -6 and then -16 on g4.
const Diagram KingShelterSquareSource = {
    -96,-96,-96,-96,-96,-96,-96,-96,
    -80,-80,-96,-96,-96,-96,-80,-80,
    -64,-64,-80,-96,-96,-80,-64,-64,
    -32,-40,-48,-64,-64,-48,-40,-32,
    -16,-16,-32,-48,-48,-32,-16,-16,
     -4, -6, -8,-16,-16, -8, -6, -4,
      7,  7,  2, -5, -6,  0,  8,  7,
      8,  9,  7,  0,  0,  2,  9,  7,
};
// clang-format on

}  // namespace

// clang-format off
const std::int8_t RookFileWithoutOwnPawn[KingClassRows][8] = {
    { 6,  6,  6,  6,  6,  6,  6,  6},
    {11, 11, 11,  7,  6,  5,  5,  5},
    { 5,  5,  5,  5,  5,  5,  5,  5},
    { 5,  5,  6,  6,  7,  8,  8,  9},
};
// In the middlegame rows a file pays only on the enemy king's own wing (a-c or g-h); elsewhere,
// and on every file against a central king, it costs.
const std::int8_t QueenFileWithoutEnemyPawn[KingClassRows][8] = {
    { 2,  2,  2,  2,  2,  2,  2,  2},
    { 2,  2,  1, -2, -2, -1, -2, -2},
    {-2, -2, -2, -1, -1, -2, -2, -2},
    {-2, -2, -2, -2, -2, -1,  2,  2},
};
// The fewer files are free of own pawns, the more an open one is worth. With own pawns on all
// eight files no file can be open, so the last entry is never earned and stays 0.
const std::int8_t RookOpenFile[9] = {2, 3, 3, 4, 4, 4, 5, 7, 0};

//                                     -  -  P  p   N    n   B    b   R    r  Q  q  K  k
const std::int8_t QueenPinValue[16] = {0, 0, 0, 0, -3,  -8, -6,  -8, -8,  -8, 0, 0, 0, 0, 0, 0};
// A man of the slider's own colour can step aside and uncover the attack on the king, hence 24
// against 4 for a pinned knight of the king's side. Flipping the lowest code bit keeps that
// meaning for a Black king: its own knight, code 5, reads entry 4.
const std::int8_t KingPinValue[16]  = {0, 0, 0, 0, -4, -24, -6, -24, -8, -24, 0, 0, 0, 0, 0, 0};
// clang-format on

void BuildPieceTables() {
  FromDiagram(KnightOutpostSource, PieceTables.knightOutpost);
  FromDiagram(KnightOutpostDefendedSource, PieceTables.knightOutpostDefended);
  FromDiagram(BishopOutpostSource, PieceTables.bishopOutpost);
  FromDiagram(BishopBlocksPawnSource, PieceTables.bishopBlocksPawn);
  FromDiagram(BishopDiagonalUpLeftSource, PieceTables.bishopDiagonalStart[0]);
  // Reads the a-file table, so it must come after that one is filled. Each square takes the value
  // of its file mirror: h1 gets the -10 of a1, as neither has a square further up on its diagonal.
  for (Square s = 0; s < 64; ++s)
    PieceTables.bishopDiagonalStart[1][s] =
        PieceTables.bishopDiagonalStart[0][MakeSquare(7 - FileOfSquare(s), RankOfSquare(s))];
  FromDiagram(RookBehindOwnPawnSource, PieceTables.rookBehindOwnPawn);
  for (int row = 0; row < KingClassRows; ++row)
    FromDiagram(QueenSquareSource[row], PieceTables.queenSquare[row]);
  FromDiagram(KingShelterSquareSource, PieceTables.kingShelterSquare);
}

}  // namespace dravon
