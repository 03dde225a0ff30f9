#include "engine/endgame/minor_endings_squares.h"
#include "engine/endgame/queen_endings.h"

namespace dravon {

// The queen's king boxes of the two sets are rank mirrors of each other: every
// square from which the queen side can win in some placement, by a deep search
// over all placements of the Black queen's rows. The corner-queen squares are
// kept as each set was tuned.
// clang-format off
const std::array<std::array<QueenPawnRow, 12>, 2> QueenPawnRows = {{
    {{  // White queen against a Black pawn
        // pawn          to move  defending king       queen's king not in                                        draw squares            corner: no draw with the queen on
        {SquareAt("a2"), Black, Squares("a1 b1 b2"), Squares("a1-d4 a5 b5 c5 d5 e1-e4"),                        Squares("b1 b2"),       Squares("c1")},
        {SquareAt("c2"), Black, Squares("a1 b1 b2"), Squares("a1-c3 d2 d1 a4 b4 c4 d3 e1-e3"),                  Squares("b1 b2"),       Squares("c1")},
        {SquareAt("c2"), Black, Squares("c1 d1 d2"), Squares("a1-d4 e1-f3 a5 b5 c5 d5 e4 f4 g1-g4"),            Squares("c1 d1 d2"),    0},
        {SquareAt("f2"), Black, Squares("g1 g2 h1"), Squares("e1-h3 d1-d3 f4 g4 h4"),                           Squares("g1 g2"),       Squares("f1")},
        {SquareAt("f2"), Black, Squares("e1 e2 f1"), Squares("c1-d3 e1-h4 b1-b4 c4 d4 e5 f5 g5 h5"),            Squares("e1 e2 f1"),    0},
        {SquareAt("h2"), Black, Squares("g1 g2 h1"), Squares("e1-h4 d1-d4 e5 f5 g5-g6 h5"),                     Squares("g1 g2"),       Squares("f1")},
        {SquareAt("a2"), White, Squares("a1 b1 b2"), Squares("a1-d5 e1-e4 a6 b6 c6 d6 e5-e6 f1-f5"),            Squares("b1 b2"),       Squares("a3 b2 c1-c8 d2 e3 f4 g5 h6")},
        {SquareAt("c2"), White, Squares("a1 b1 b2"), Squares("a1-c4 d1-d3 e1-e3 a5 b5 c5 d4 e4 f4 f2"),         Squares("b1 b2"),       Squares("c1 d2 e3 f4 g5 h6")},
        {SquareAt("c2"), White, Squares("c1 d1 d2"), Squares("a1-d5 f1-h4 a6 b6 d6 e1-e6 f5 g5 h5"),            Squares("c1 d1 d2"),    0},
        {SquareAt("f2"), White, Squares("g1 g2 h1"), Squares("d1-d3 e1-h4 c1-c4 d4 e5 f5 g5 h5"),               Squares("g1 g2"),       Squares("a6 b5 c4 d3 e2 f1")},
        {SquareAt("f2"), White, Squares("e1 e2 f1"), Squares("a1-c4 e1-h5 b5 d1-d6 e6 f6 g6 h6"),               Squares("e1 e2 f1"),    0},
        {SquareAt("h2"), White, Squares("g1 g2 h1"), Squares("d1-d4 e1-h5 c1-c5 d5-d6 e6 f6 g6 h6"),            Squares("g1 g2"),       Squares("a6 b5 c4 d3 e2 g2 h3 f1-f8")},
    }},
    {{  // Black queen against a White pawn
        {SquareAt("a7"), White, Squares("a8 b7 b8"), Squares("a5-d8 a4 b4 c4 d4 e5-e8"),                        Squares("b7 b8"),       Squares("c8")},
        {SquareAt("c7"), White, Squares("a8 b7 b8"), Squares("a6-c8 d7 d8 a5 b5 c5 d6 e6-e8"),                  Squares("b7 b8"),       Squares("c8")},
        {SquareAt("c7"), White, Squares("c8 d7 d8"), Squares("a5-d8 e6-f8 a4 b4 c4 d4 e5 f5 g5-g8"),            Squares("c8 d7 d8"),    0},
        {SquareAt("f7"), White, Squares("g7 g8 h8"), Squares("e6-h8 d6-d8 f5 g5 h5"),                           Squares("g7 g8"),       Squares("f8")},
        {SquareAt("f7"), White, Squares("e7 e8 f8"), Squares("c6-d8 e5-h8 b5-b8 c5 d5 e4 f4 g4 h4"),            Squares("e7 e8 f8"),    0},
        {SquareAt("h7"), White, Squares("g7 g8 h8"), Squares("e5-h8 d5-d8 e4 f4 g3-g4 h4"),                     Squares("g7 g8"),       Squares("f8")},
        {SquareAt("a7"), Black, Squares("a8 b7 b8"), Squares("a4-d8 e5-e8 a3 b3 c3 d3 e3-e4 f4-f8"),            Squares("b7 b8"),       Squares("a6 c1-c8 d7 e6 f5 g4 h3")},
        {SquareAt("c7"), Black, Squares("a8 b7 b8"), Squares("a5-c8 d6-d8 e6-e8 a4 b4 c4 d5 e5 f5 f7"),         Squares("b7 b8"),       Squares("c8 d7 e6 f5 g4 h3")},
        {SquareAt("c7"), Black, Squares("c8 d7 d8"), Squares("a4-d8 f5-h8 a3 b3 d3 e3-e8 f4 g4 h4"),            Squares("c8 d7 d8"),    0},
        {SquareAt("f7"), Black, Squares("g7 g8 h8"), Squares("d6-d8 e5-h8 c5-c8 d5 e4 f4 g4 h4"),               Squares("g7 g8"),       Squares("a3 b4 c5 d6 e7 f8")},
        {SquareAt("f7"), Black, Squares("e7 e8 f8"), Squares("a5-c8 e4-h8 b4 d3-d8 e3 f3 g3 h3"),               Squares("e7 e8 f8"),    0},
        {SquareAt("h7"), Black, Squares("g7 g8 h8"), Squares("d5-d8 e4-h8 c4-c8 d3-d4 e3 f3 g3 h3"),            Squares("g7 g8"),       Squares("a3 b4 c5 d6 e7 h6 f1-f8")},
    }},
}};
// clang-format on

}  // namespace dravon
