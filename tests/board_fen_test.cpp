/*
 * Feeds FEN strings to ReadFen and checks what comes back: the position, the two counters, the
 * error text and the note. Accepted positions also go through SetPosition into the main root and
 * out again through WriteFen, so reader and writer are checked against each other. The root is
 * shared state that each string overwrites. A malformed or impossible position must give an error,
 * whereas castling rights that the board contradicts are only dropped and noted.
 */
#include <gtest/gtest.h>

#include "tests/board_helpers.h"

namespace dravon {
namespace {

using boardtest::LoadFen;

// The output must equal the input character for character, so the order of castling letters, the
// en-passant square and both counters all have to survive.
TEST(Fen, RoundTrips) {
  const char* const fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
      "4k3/8/8/8/2Pp4/8/8/4K3 b - c3 0 40",
  };
  for (const char* fen : fens) {
    const FenReading reading = ReadFen(fen);
    ASSERT_TRUE(reading.ok()) << fen << ": " << reading.error;
    EXPECT_TRUE(reading.note.empty()) << fen;
    SetPosition(reading.position);
    // The clock belongs to the reading and not to its position, so it is copied to the root by
    // hand for WriteFen to print; the full-move number is passed as an argument instead.
    MainRoot()->halfmoveClock = static_cast<std::uint8_t>(reading.halfmoveClock);
    EXPECT_EQ(WriteFen(*MainRoot(), reading.fullmoveNumber), fen);
  }
}

// Four fields are enough, and extra spaces around them are ignored; the missing counters become 0
// and 1.
TEST(Fen, OptionalCountersAndSpacing) {
  const FenReading reading = ReadFen("  8/8/8/8/8/8/8/K1k5   b   -  - ");
  ASSERT_TRUE(reading.ok()) << reading.error;
  EXPECT_EQ(reading.halfmoveClock, 0);
  EXPECT_EQ(reading.fullmoveNumber, 1);
  EXPECT_EQ(reading.position.sideToMove, Black);
}

TEST(Fen, Rejections) {
  struct Case {
    const char* fen;
    const char* message;  // a fragment of the expected message
  };
  // Some entries turn on a count: K1k6 covers 1+1+1+6 = 9 squares, and the last one gives White
  // 7+8+1 queens and a king, 17 men.
  const Case cases[] = {
      {"", "4 to 6 fields"},
      {"8/8/8/8/8/8/8/K1k5 w - - 0 1 extra", "4 to 6 fields"},
      {"8/8/8/8/8/8/8/K1k5 w", "4 to 6 fields"},
      {"8/8/8/8/8/8/8/K1x5 w - - 0 1", "bad piece letter 'x'"},
      {"8/8/8/8/8/8/8/K1k6 w - - 0 1", "more than 8 squares"},
      {"8/8/8/8/8/8/7/K1k5 w - - 0 1", "rank 2 does not have 8 squares"},
      {"8/8/8/8/8/8/K1k5 w - - 0 1", "7 ranks"},
      {"8/8/8/8/8/8/8/8/K1k5 w - - 0 1", "more than 8 ranks"},
      {"8/8/8/8/8/8/8/K7 w - - 0 1", "Black has 0 kings"},
      {"8/8/8/8/8/8/8/KKk5 w - - 0 1", "White has 2 kings"},
      {"P7/8/8/8/8/8/8/K1k5 w - - 0 1", "pawn on a8"},
      {"8/8/8/8/8/8/8/K1k4p w - - 0 1", "pawn on h1"},
      {"8/8/8/8/8/8/8/K1k5 x - - 0 1", "side to move"},
      {"8/8/8/8/8/8/8/K1k5 w KX - 0 1", "bad castling field"},
      {"8/8/8/8/8/8/8/K1k5 w KK - 0 1", "bad castling field"},
      {"8/8/8/8/8/8/8/K1k5 w - z9 0 1", "bad en-passant square"},
      {"8/8/8/3p4/8/8/8/K1k5 w - d3 0 1", "cannot have been passed over"},    // wrong rank for white
      {"8/8/8/8/8/8/8/K1k5 w - e6 0 1", "cannot have been passed over"},      // no pawn on e5
      {"8/4p3/8/4p3/8/8/8/K1k5 w - e6 0 1", "cannot have been passed over"},  // e7 occupied
      {"8/8/8/8/8/8/8/K1k5 w - - -1 1", "halfmove clock"},
      {"8/8/8/8/8/8/8/K1k5 w - - 300 1", "halfmove clock"},
      {"8/8/8/8/8/8/8/K1k5 w - - 0 x", "fullmove number"},
      {"k7/8/8/8/8/8/8/R3K3 w - - 0 1", "Black is not to move but is in check"},
      {"k7/8/8/8/8/8/8/R3K3 b - - 0 1", ""},  // accepted: the side to move may be in check
      {"4k3/8/8/8/8/1n6/8/K7 b - - 0 1", "White is not to move but is in check"},
      {"4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1", "more than 8 pawns"},
      {"QQQQkQQQ/QQQQQQQQ/Q7/8/8/8/8/4K3 w - - 0 1", "more than 16 men"},
  };
  for (const Case& c : cases) {
    const FenReading reading = ReadFen(c.fen);
    if (*c.message == '\0') {
      EXPECT_TRUE(reading.ok()) << c.fen << ": " << reading.error;
    } else {
      EXPECT_FALSE(reading.ok()) << c.fen;
      // Matching the fragment shows that the intended rule refused the position and not some other
      // one.
      EXPECT_NE(reading.error.find(c.message), std::string::npos) << c.fen << " gave: " << reading.error;
    }
  }
}

// The rooks stand only on a8 and h1, so K and q remain while Q and k, whose corners are empty, are
// cleared and named in the note.
TEST(Fen, ContradictedCastlingRightsAreClearedWithANote) {
  const FenReading reading = ReadFen("r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1");
  ASSERT_TRUE(reading.ok()) << reading.error;
  EXPECT_EQ(reading.position.castling, CastleWhiteKing | CastleBlackQueen);
  EXPECT_NE(reading.note.find("Qk"), std::string::npos) << reading.note;
}

}  // namespace
}  // namespace dravon
