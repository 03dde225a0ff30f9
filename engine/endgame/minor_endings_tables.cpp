/*
 * Holds the constant patterns a bishop ending is matched against: first pawns blocked on a single
 * edge or knight file, then whole pawn chains. Squares turns the text into bitboards at compile
 * time, so a mistyped square stops the build. The king-side rows are the queen-side rows with
 * files mirrored and the bishop's colour swapped, because mirroring files exchanges square
 * colours; change both halves together. The header's extern declarations give these const arrays
 * external linkage.
 */
#include "engine/endgame/minor_endings_tables.h"

#include "engine/endgame/minor_endings_squares.h"

namespace dravon {

// clang-format off
const std::array<BlockedFilePattern, 8> BlockedFilePatterns = {{
    // file  dark   lone king                        own king not on
    {0, true,  Squares("a8 b8"),                Squares("")},
    {0, false, Squares("a8 b8 c7 c8"),          Squares("a7 a8")},
    {1, false, Squares("a8 b8 c8"),             Squares("a7 a8")},
    {1, true,  Squares("a8 b8 c8 d7 d8"),       Squares("a7 a8 b7 b8")},
    {6, true,  Squares("f8 g8 h8"),             Squares("h7 h8")},
    {6, false, Squares("e7 e8 f8 g8 h8"),       Squares("g7 g8 h7 h8")},
    {7, false, Squares("g8 h8"),                Squares("")},
    {7, true,  Squares("f7 f8 g8 h8"),          Squares("h7 h8")},
}};

// The enemy pawns must match exactly and no set repeats within a half, so at most one row fits and
// row order is free. For b7 c6 our blockers stand on b6 and c5; further pawns may stand only on
// c2-c5, so one on b5 rejects the row. b7, a6, c6 and d5 are all light, out of a dark bishop's
// reach.
const std::array<std::array<ChainFortress, 6>, 2> ChainFortresses = {{
    {{  // dark bishop, pawns on files a-d
        // their pawns            extra squares of ours         lone king                  own king not on
        {Squares("b7"),           Squares("b2-b5"),             Squares("a8 b8 c8 d7 d8"), Squares("a7 a8 b8")},
        {Squares("a6 b7"),        Squares("a2-a5"),             Squares("a8 b8 c8 d7 d8"), Squares("a7 a8 b8")},
        {Squares("b7 c6"),        Squares("c2-c5"),             Squares("a8 b8 c8 d7 d8"), Squares("a7 a8 b8")},
        {Squares("a6 b7 c6"),     Squares("a2-a5 c2-c5"),       Squares("a8 b8 c8 d7 d8"), Squares("a7 a8 b8")},
        {Squares("b7 c6 d5"),     Squares("d2-d4"),             Squares("a8 b8 c8 d7 d8"), Squares("a7 a8 b8")},
        {Squares("a6 b7 c6 d5"),  Squares("a2-a5 d2-d4"),       Squares("a8 b8 c8 d7 d8"), Squares("a7 a8 b8")},
    }},
    {{  // light bishop, pawns on files e-h
        {Squares("g7"),           Squares("g2-g5"),             Squares("e7 e8 f8 g8 h8"), Squares("g8 h7 h8")},
        {Squares("g7 h6"),        Squares("h2-h5"),             Squares("e7 e8 f8 g8 h8"), Squares("g8 h7 h8")},
        {Squares("f6 g7"),        Squares("f2-f5"),             Squares("e7 e8 f8 g8 h8"), Squares("g8 h7 h8")},
        {Squares("f6 g7 h6"),     Squares("f2-f5 h2-h5"),       Squares("e7 e8 f8 g8 h8"), Squares("g8 h7 h8")},
        {Squares("e5 f6 g7"),     Squares("e2-e4"),             Squares("e7 e8 f8 g8 h8"), Squares("g8 h7 h8")},
        {Squares("e5 f6 g7 h6"),  Squares("e2-e4 h2-h5"),       Squares("e7 e8 f8 g8 h8"), Squares("g8 h7 h8")},
    }},
}};
// clang-format on

}  // namespace dravon
