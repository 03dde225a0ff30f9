// Pawn-structure weights, in 8-point steps, from White's side. Square tables
// are laid out as a board diagram: the first row is rank 8, the last rank 1,
// files a to h left to right; BuildPawnTables turns them file-major.
#include "engine/eval/pawn_tables.h"

#include "engine/board/types.h"
#include "engine/eval/diagram.h"

namespace dravon {

// Holds no usable weights until BuildPawnTables has filled it from the diagrams below;
// EvaluatePawnStructure reads it without calling the builder, so the build has to come first. It
// is a mutable global without locking, so the build must also finish before another thread
// evaluates. Tables indexed by king class use row 0 for the endgame phase and rows 1 to 3 for
// files a-c, d-e and f-h.
PawnSquareTables PawnTables;

namespace {

// clang-format off
const Diagram FrontPawnSource[KingClassRows] = {
    {  // endgame: the further up and the nearer the edge, the better
      0,  0,  0,  0,  0,  0,  0,  0,
      7,  6,  6,  5,  5,  6,  6,  7,
      6,  5,  5,  4,  4,  5,  5,  6,
      5,  4,  4,  3,  3,  4,  4,  5,
      4,  3,  3,  2,  2,  3,  3,  4,
      3,  2,  2,  1,  1,  2,  2,  3,
      2,  1,  1,  0,  0,  1,  1,  2,
      0,  0,  0,  0,  0,  0,  0,  0,
    },
    {  // king on files a-c: advance on the other wing
      0,  0,  0,  0,  0,  0,  0,  0,
      2,  2,  2,  2,  3,  4,  4,  4,
      1,  1,  0,  0,  3,  4,  3,  3,
      0,  0,  0,  0,  1,  3,  3,  3,
      0,  0,  0,  0,  0,  2,  2,  2,
      0,  0,  0,  0,  0,  1,  1,  1,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
    },
    {  // king on d or e
      0,  0,  0,  0,  0,  0,  0,  0,
      2,  2,  2,  2,  2,  2,  2,  2,
      1,  1,  1,  1,  1,  1,  1,  1,
      0, -2, -2, -1, -1, -2, -2,  0,
      0, -1,  0,  0,  0,  0, -1,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0, -1, -1,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
    },
    {  // king on files f-h
      0,  0,  0,  0,  0,  0,  0,  0,
      4,  4,  4,  3,  2,  2,  2,  2,
      3,  3,  2,  0,  0,  0,  1,  1,
      2,  2,  2,  0,  0,  0,  0,  0,
      1,  1,  1,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
    },
};

// The row follows the passer's own king, and the value comes on top of the front-pawn value for
// the same square. An endgame passer on a7 gets 7 + 22 = 29 before the defence and king-distance
// terms.
const Diagram PassedSource[KingClassRows] = {
    {
      0,  0,  0,  0,  0,  0,  0,  0,
     22, 19, 16, 15, 15, 16, 19, 22,
     14, 13, 11,  9,  9, 11, 13, 14,
     11,  9,  9,  6,  6,  8,  9, 11,
      7,  6,  5,  5,  5,  5,  6,  7,
      5,  4,  4,  3,  3,  4,  4,  5,
      4,  4,  3,  2,  2,  3,  4,  4,
      0,  0,  0,  0,  0,  0,  0,  0,
    },
    {
      0,  0,  0,  0,  0,  0,  0,  0,
     15, 12, 10,  9,  9, 10, 12, 15,
      9,  8,  6,  4,  4,  6,  8,  9,
      6,  4,  3,  1,  1,  3,  4,  6,
      2,  1,  0,  0,  0,  0,  1,  2,
      0,  0,  0,  0,  0,  0,  0,  0,
     -1, -1, -2, -1, -1, -2, -1, -1,
      0,  0,  0,  0,  0,  0,  0,  0,
    },
    {
      0,  0,  0,  0,  0,  0,  0,  0,
     15, 12, 10,  9,  9, 10, 12, 15,
      9,  8,  6,  4,  4,  6,  8,  9,
      6,  4,  3,  1,  1,  3,  4,  6,
      2,  1,  0,  0,  0,  0,  1,  2,
      0,  0,  0,  0,  0,  0,  0,  0,
     -1, -1, -2, -1, -1, -2, -1, -1,
      0,  0,  0,  0,  0,  0,  0,  0,
    },
    {
      0,  0,  0,  0,  0,  0,  0,  0,
     15, 12, 10,  9,  9, 10, 12, 15,
      9,  8,  6,  5,  5,  6,  8,  9,
      6,  5,  4,  3,  3,  4,  5,  6,
      2,  1,  0,  0,  0,  0,  1,  2,
      0,  0,  0,  0,  0,  0,  0,  0,
     -1, -1, -2, -1, -1, -2, -1, -1,
      0,  0,  0,  0,  0,  0,  0,  0,
    },
};

// The row follows the enemy king, unlike the two tables above. With that king on files f-h an
// outpost on f6 is worth 5, or 6 when its side has no pawn on the f-file.
const Diagram OutpostSource[KingClassRows] = {
    {
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  1,  1,  2,  2,  1,  1,  0,
      0,  1,  1,  2,  2,  1,  1,  0,
      0,  0,  1,  1,  1,  1,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
    },
    {
      0,  0,  0,  0,  0,  0,  0,  0,
      6,  6,  6,  0,  0,  0,  0,  0,
      3,  4,  5,  4,  3,  2,  1,  0,
      1,  1,  2,  2,  2,  2,  1,  0,
      0,  0,  1,  1,  1,  1,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
    },
    {
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      1,  2,  2,  3,  3,  2,  2,  1,
      0,  1,  1,  2,  2,  1,  1,  0,
      0,  0,  1,  1,  1,  1,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
    },
    {
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  6,  6,  6,
      1,  2,  2,  3,  4,  5,  4,  3,
      0,  1,  1,  2,  2,  3,  2,  0,
      0,  0,  1,  1,  1,  1,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
    },
};

// Indexed by the left pawn of the pair, so the d column means d and e together and the values peak
// there: d4 with e4 gives 5, c4 with d4 gives 2. The h column stays 0 because no file lies to its
// right.
const Diagram DuoSource = {
      0,  0,  0,  0,  0,  0,  0,  0,
      2,  3,  4,  5,  4,  3,  2,  0,
      2,  3,  4,  5,  4,  3,  2,  0,
      2,  3,  4,  5,  4,  3,  2,  0,
      1,  2,  2,  5,  2,  2,  1,  0,
      1,  1,  1,  2,  1,  1,  1,  0,
      1,  1,  1,  1,  1,  1,  1,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
};

// Indexed by the front pawn that attacks towards the h-file, so a pair is scored only for the side
// whose pawn stands on the left: White's c4 against d5 reads 2 here. The rank 7 row is 0 because
// its target would stand on rank 8, which PawnsOf masks out.
const Diagram TensionSource = {
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      4,  3,  2,  1,  1,  2,  2,  0,
      3,  2,  1,  1,  0,  1,  1,  0,
      1,  1,  2,  0, -1,  0, -1,  0,
     -1, -1,  0, -1,  0,  0,  0,  0,
     -1, -1, -1, -1, -2, -2, -2,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
};

// Serves unsupported doubled pawns behind the front pawn, and weak front pawns whose stop square
// an enemy pawn occupies or attacks. A weak pawn on d2 facing an enemy pawn on d3 loses 1 for the
// opposed file and 4 here, 5 in all.
const Diagram BackwardSource = {
      0,  0,  0,  0,  0,  0,  0,  0,
     -4, -5, -5, -5, -5, -5, -5, -4,
     -3, -4, -4, -4, -4, -4, -4, -3,
     -2, -3, -3, -3, -3, -3, -3, -2,
     -1, -2, -2, -3, -3, -2, -2, -1,
     -1, -2, -2, -3, -3, -2, -2, -1,
     -1, -2, -2, -4, -4, -2, -2, -1,
      0,  0,  0,  0,  0,  0,  0,  0,
};

// For a weak front pawn with no enemy pawn on its file, when its own path still shares a rank with
// a friendly pawn on an adjacent file.
const Diagram LaggingSource = {
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
     -1, -1, -2, -2, -2, -2, -1, -1,
     -1, -2, -2, -3, -3, -2, -2, -1,
     -3, -3, -4, -5, -5, -4, -3, -3,
     -4, -4, -4, -6, -6, -5, -4, -4,
     -3, -4, -5, -6, -6, -5, -4, -3,
      0,  0,  0,  0,  0,  0,  0,  0,
};

// The remaining case of the same branch, where no such rank exists. The zeros on ranks 6 and 7
// remove only this charge: the pawn still enters weakPawns and weakFiles and lowers its colour
// weight.
const Diagram IsolatedSource = {
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
     -3, -3, -3, -3, -3, -3, -3, -3,
     -5, -6, -6, -7, -7, -6, -6, -5,
     -8, -8, -9,-10,-10, -9, -8, -8,
     -9,-10,-11,-12,-12,-11,-10, -9,
      0,  0,  0,  0,  0,  0,  0,  0,
};

// Used only when no own pawn defends the stop square; otherwise PassedStopDefended replaces it. On
// d6 that means 6 here against 16 there.
const Diagram PassedDefendedSource = {
      0,  0,  0,  0,  0,  0,  0,  0,
     10, 10,  9,  8,  8,  9, 10, 10,
      8,  8,  7,  6,  6,  7,  8,  8,
      4,  4,  3,  3,  3,  3,  4,  4,
      1,  1,  1,  1,  1,  1,  1,  1,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
};

// Antisymmetric under the colour mirror, which is why one table serves both
// pawns of a pair.
const Diagram RammedCentralSource = {
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
     -2,  0,  2,  4,  4,  2,  0, -2,
     -1,  1,  1,  2,  2,  1,  1, -1,
      0,  0,  0,  0,  0,  0,  0,  0,
      1, -1, -1, -2, -2, -1, -1,  1,
      2,  0, -2, -4, -4, -2,  0,  2,
      0,  0,  0,  0,  0,  0,  0,  0,
};

// Symmetric from rank to rank: the same values serve both colours.
const Diagram ColourWeightSource = {
      0,  0,  0,  0,  0,  0,  0,  0,
      0, -1, -1, -3,  0, -1, -1,  0,
      0, -1, -1, -2, -2, -1, -1,  0,
      0, -1, -1, -1, -1, -1, -1,  0,
      0, -1, -1, -1, -1, -1, -1,  0,
      0, -1, -1, -2, -2, -1, -1,  0,
      0, -1, -1, -3,  0, -1, -1,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
};
// clang-format on

}  // namespace

// clang-format off
const std::int8_t PassedStopDefended[8] = {0, 0, 1, 4, 8, 16, 64, 0};
// Ranks 1 and 8 never hold a pawn; their entries only keep the index in range.
const std::int8_t MovesToPromote[8] = {5, 5, 5, 4, 3, 2, 1, 1};

// Row is moves to promote minus 1, column the own king's distance to the promotion square.
// Distance 1 beats 0 in every row, since a king on that square blocks its own pawn.
const std::int8_t OwnKingPassedDistance[5][8] = {
    {18, 24, 14,  9,  5,  3,  1,  0},
    {15, 20, 12,  7,  3,  2,  1,  0},
    {10, 12,  9,  6,  3,  2,  1,  0},
    { 5,  6,  7,  5,  3,  2,  1,  0},
    { 3,  4,  4,  3,  2,  1,  1,  0},
};
// Same rows, but the column is the enemy king's distance to the pawn when level or behind, and the
// file distance alone when in front. Against a pawn on e5, three moves from promoting, a king on
// e8 gives column 0, so -5. The result counts twice when a neighbouring file has an own passed
// pawn.
const std::int8_t EnemyKingPassedDistance[5][8] = {
    {-7, -3,  1,  6, 10, 14, 18, 22},
    {-6, -5, -1,  3,  7, 11, 15, 19},
    {-5, -4, -3, -2,  1,  4,  7, 10},
    {-4, -3, -2, -1,  0,  1,  3,  5},
    {-3, -2, -1,  0,  1,  2,  3,  4},
};

// Row is the class of the king whose side lacks a pawn on the file. It is added to the next
// table's entry: with both kings on f-h, a missing g-pawn gives -3 + 4 = 1.
const std::int8_t OwnKingFileWithoutPawn[KingClassRows][8] = {
    { 0,  0,  0,  0,  0,  0,  0,  0},
    {-5, -4, -3,  0,  0,  0,  0,  0},
    { 0,  0, -1, -1, -2, -2, -1,  0},
    { 0,  0,  1,  0,  0,  0, -3, -4},
};
// Also prices tension: the attacker's file by the enemy king's row, minus the target's file by the
// own king's row. With both kings on f-h, an f-pawn attacking a g-pawn gets 3 - 4 = -1.
const std::int8_t EnemyKingFileWithoutPawn[KingClassRows][8] = {
    { 0,  0,  0,  0,  0,  0,  0,  0},
    { 5,  5,  4,  0,  0,  0,  0,  0},
    { 0,  0,  1,  2,  3,  2,  0,  0},
    { 0,  0,  0,  0,  0,  3,  4,  4},
};
// Added with Black's king row and subtracted with White's, so kings of the same class cancel out.
// A g-file pair with only Black's king on f-h scores -4 for White.
const std::int8_t RammedNearKing[KingClassRows][8] = {
    { 0,  0,  0,  0,  0,  0,  0,  0},
    {-6, -5, -4,  0,  0,  0,  0,  0},
    { 0,  0,  0,  0,  0,  0,  0,  0},
    { 0,  0,  0,  0,  0, -3, -4, -6},
};
// Bit n is file n, so these are a-b and g-h, narrower than the classes that select them. The zero
// rows switch the wing contact terms off for central kings and in the endgame.
const std::uint8_t KingWingFiles[KingClassRows] = {0x00, 0x03, 0x00, 0xC0};

// Indexed by the span of passedFiles, which the file loop must have filled first; added only in
// the endgame phase.
const std::int8_t PassedFileSpanBonus[8] = {0, 0, 0, 0, 6, 7, 8, 9};
// Applies in both phases and starts one step earlier than the passer bonus: a span of 5 costs 3.
const std::int8_t WeakFileSpanPenalty[8] = {0, 0, 0, -1, -2, -3, -4, -5};
// clang-format on

void BuildPawnTables() {
  // The row order must stay equal to kingClass / 8, because the evaluation uses that quotient
  // directly as the row.
  for (int row = 0; row < KingClassRows; ++row) {
    FromDiagram(FrontPawnSource[row], PawnTables.frontPawn[row]);
    FromDiagram(PassedSource[row], PawnTables.passed[row]);
    FromDiagram(OutpostSource[row], PawnTables.outpost[row]);
  }
  // File-major means file * 8 + rank, both from 0: the d4 entry moves from diagram position 35 to
  // index 27, and adding 8 to a square gives its right-hand neighbour.
  FromDiagram(DuoSource, PawnTables.duo);
  FromDiagram(TensionSource, PawnTables.tension);
  FromDiagram(BackwardSource, PawnTables.backward);
  FromDiagram(LaggingSource, PawnTables.lagging);
  FromDiagram(IsolatedSource, PawnTables.isolated);
  FromDiagram(PassedDefendedSource, PawnTables.passedDefended);
  // Read with White's square of the pair and never mirrored: White on d5 against d6 gives 2, White
  // on d3 against d4 gives -2.
  FromDiagram(RammedCentralSource, PawnTables.rammedCentral);
  // Each sum in pawnColourWeights starts at 3, so a white front pawn on d2 alone takes its entry
  // down to 0.
  FromDiagram(ColourWeightSource, PawnTables.colourWeight);
}

}  // namespace dravon
