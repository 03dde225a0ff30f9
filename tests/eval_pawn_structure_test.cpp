// Pawn sets, the pawn-structure score and the pawn hash.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>

#include "engine/board/fen.h"
#include "engine/board/tables.h"
#include "engine/board/thread_record.h"
#include "engine/eval/eval_scratch.h"
#include "engine/eval/file_lanes.h"
#include "engine/eval/pawn_hash.h"
#include "engine/eval/pawn_sets.h"
#include "engine/eval/pawn_structure.h"
#include "engine/eval/pawn_tables.h"
#include "engine/eval/psqt.h"
#include "engine/evaluate/eval_trace.h"
#include "engine/evaluate/evaluate.h"

namespace dravon {
namespace {

Bitboard Squares(std::initializer_list<std::string_view> names) {
  Bitboard b = 0;
  for (auto n : names) b |= Bitboard{1} << ParseSquare(n);
  return b;
}

PlyRecord& Load(const std::string& fen) {
  InitStaticTables();
  InitEvalTables();
  const FenReading reading = ReadFen(fen);
  EXPECT_TRUE(reading.ok()) << fen << ": " << reading.error;
  SetPosition(reading.position);
  return *MainRoot();
}

// One pawn-structure evaluation of a FEN, outside any table.
struct PawnResult {
  EvalScratch scratch{};
  PawnStructureTerms terms{};
  std::int32_t score = 0;
};
// `middlegame` clears the endgame phase of a board too bare to have it.
PawnResult PawnStructureOf(const std::string& fen, bool middlegame = false) {
  PlyRecord& r = Load(fen);
  if (middlegame) r.flags &= ~EndgamePhase;
  PawnResult result;
  result.scratch.scaleWhiteAhead = result.scratch.scaleBlackAhead = 128;
  result.score = EvaluatePawnStructure(r, result.scratch, nullptr, PawnProbeKey(r), &result.terms);
  return result;
}

// --- Pawn sets ---

TEST(PawnSets, RammedCentralPair) {
  const PawnResult p = PawnStructureOf("4k3/8/8/3p4/3P4/8/8/4K3 w - - 0 1");
  EXPECT_EQ(p.scratch.passedPawns, 0u);
  EXPECT_EQ(p.scratch.rammedPawns, Squares({"d4", "d5"}));
  EXPECT_EQ(p.scratch.pawnsUnderPawnAttack, 0u);
  EXPECT_EQ(p.scratch.weakPawns, Squares({"d4", "d5"}));
  EXPECT_EQ(p.scratch.frontPawns, Squares({"d4", "d5"}));
  EXPECT_EQ(p.scratch.whitePawnPaths, Squares({"d4"}));
  EXPECT_EQ(p.scratch.blackPawnPaths, Squares({"d5"}));
  // Above d4 and below d5 nothing is left open on the d-file.
  EXPECT_EQ(p.scratch.openSegments & FileMask(3), 0u);
  EXPECT_EQ(p.scratch.openSegments & FileMask(4), FileMask(4));
  EXPECT_EQ(p.scratch.fixedPawns, Squares({"d4", "d5"}));
}

TEST(PawnSets, DiagonalNeighbourInFrontDoesNotStopAPassedPawn) {
  // e5 and f6 attack each other, yet nothing stands or strikes in front of either.
  PawnResult p = PawnStructureOf("4k3/8/5p2/4P3/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(p.scratch.passedPawns, Squares({"e5", "f6"}));
  EXPECT_EQ(p.scratch.pawnsUnderPawnAttack, Squares({"e5", "f6"}));
  EXPECT_EQ(p.scratch.contactPawns, Squares({"e5", "f6"}));
  // One rank further back the pawns guard each other's path: neither is passed.
  p = PawnStructureOf("4k3/5p2/8/4P3/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(p.scratch.passedPawns, 0u);
}

TEST(PawnSets, DoublyAttackedStepIsNotASafeAdvance) {
  PawnResult p = PawnStructureOf("4k3/8/8/8/1p1p4/8/2P5/4K3 w - - 0 1");
  EXPECT_EQ(p.scratch.whiteSafeAdvance & FileMask(2), Squares({"c2"}));
  EXPECT_EQ(p.scratch.whitePawnPaths, Squares({"c2"}));
  // One attacker against d2's support: c3 is contested once, then free.
  p = PawnStructureOf("4k3/8/8/8/1p6/8/2PP4/4K3 w - - 0 1");
  EXPECT_EQ(p.scratch.whiteSafeAdvance & FileMask(2), Squares({"c2", "c3", "c4", "c5", "c6", "c7"}));
  EXPECT_EQ(p.scratch.whitePawnPaths & FileMask(2), Squares({"c2"}));
  EXPECT_EQ(p.scratch.whiteContactSquares, Squares({"c3"}));
  EXPECT_EQ(p.scratch.blackContactSquares, Squares({"b3"}));
  EXPECT_EQ(p.scratch.contactPawns, Squares({"b4", "c2"}));
  // Both colours' sets are mirrors: the same with colours swapped.
  p = PawnStructureOf("4k3/2p5/8/1P1P4/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(p.scratch.blackSafeAdvance & FileMask(2), Squares({"c7"}));
}

TEST(PawnSets, OutpostsAndPassedOnlyAgreeWithThePaths) {
  const char* const fens[] = {
      "r1bq1rk1/pp2nppp/2n1p3/3pP3/1b1P4/2NB1N2/PP3PPP/R1BQK2R b KQ - 3 9",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "4k3/p1p3p1/1p5p/PP1P4/4P3/6PP/8/4K3 w - - 0 1",
      "6k1/pp3ppp/8/2pP4/2P5/8/PP3PPP/6K1 w - - 0 1",
  };
  for (const char* fen : fens) {
    PawnResult p = PawnStructureOf(fen);
    const Bitboard fromPaths = p.scratch.passedPawns;
    EvalScratch only{};
    const PassedFileMasks files = ComputePassedPawnsOnly(*MainRoot(), only);
    EXPECT_EQ(only.passedPawns, fromPaths) << fen;
    EXPECT_EQ(files.white, p.scratch.passedFiles[White]) << fen;
    EXPECT_EQ(files.black, p.scratch.passedFiles[Black]) << fen;
  }
  // d4 and d6 are held and no black pawn can ever contest them; f6 is
  // reachable from g7, b4 from b7, and rank 3 never counts.
  const PawnResult p = PawnStructureOf("4k3/pp3pp1/8/4P3/8/2P5/PP6/4K3 w - - 0 1");
  EXPECT_EQ(p.scratch.whiteOutpostSquares, Squares({"d4", "d6"}));
  EXPECT_EQ(p.terms.outposts[White], (2 + 1) + (1 + 1));  // each +1 for the d-file without a white pawn
}

// --- Worked figures of the pawn-structure score ---

TEST(PawnStructure, WorkedFigures) {
  // d4/d5: White's d-pawn is weak: front value 2, then -1 + backward[d4] (-3).
  PawnResult p = PawnStructureOf("4k3/8/8/3p4/3P4/8/8/4K3 w - - 0 1");
  EXPECT_EQ(p.terms.fileParts[3][White], 2 - 1 + PawnTables.backward[ParseSquare("d4")]);
  EXPECT_EQ(p.terms.fileParts[3][White], -2);
  EXPECT_EQ(p.terms.fileParts[3][Black], -2);
  EXPECT_EQ(p.terms.sum, 0);

  // e5/f6 tension: both scales +4, the e-file leaves White's pawn files and
  // the f-file Black's.
  p = PawnStructureOf("4k3/8/5p2/4P3/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(p.scratch.pawnFiles[White], 0);
  EXPECT_EQ(p.scratch.pawnFiles[Black], 0);
  // Both pawns are also passed (+4 each); the spans add 4 * (0 - 0).
  EXPECT_EQ(p.terms.scaleChange[White], 8);
  EXPECT_EQ(p.terms.scaleChange[Black], 8);

  // The two advanced passers: 179 on the a-file and 159 on the b-file, far
  // beyond an 8-bit sum (which would make them -77 and -97). The endgame
  // kings add 14 - 4.
  p = PawnStructureOf("1K6/PP6/8/8/8/8/8/7k w - - 0 1");
  EXPECT_EQ(p.terms.fileParts[0][White], 179);
  EXPECT_EQ(p.terms.fileParts[1][White], 159);
  EXPECT_EQ(p.terms.endgameKing[White], 14);
  EXPECT_EQ(p.terms.endgameKing[Black], 4);
  // b7 also makes c8 an outpost square: no table value there, but +1 for a
  // file without a white pawn.
  EXPECT_EQ(p.terms.outposts[White], 1);
  EXPECT_EQ(p.terms.sum, 179 + 159 + 10 + 1);
  EXPECT_EQ(p.score, 8 * 349);

  // Pawnless: only the endgame kings count, with k = 3.
  p = PawnStructureOf("k7/8/8/8/4K3/8/8/6Q1 w - - 0 1");
  EXPECT_EQ(p.terms.endgameKing[White], 2 + 2 * 6 + 2 * 3);
  EXPECT_EQ(p.terms.endgameKing[Black], 2 + 2 * 3 + 0);
  EXPECT_EQ(p.terms.sum, 12);
  EXPECT_EQ(p.score, 96);
}

TEST(PawnStructure, KingWingsChangeTheScales) {
  // Kings only, taken as a middlegame: the scales also lose 16 for a centre
  // without unopposed pawns.
  struct Case {
    const char* fen;
    int white, black, whiteCentre, blackCentre;
  };
  const Case cases[] = {
      {"2k5/8/8/8/8/8/8/6K1 w - - 0 1", 4 - 16, 4 - 16, 0, 0},   // g1 and c8: opposite wings
      {"k7/8/8/8/8/8/8/7K w - - 0 1", 4 - 16, 4 - 16, 0, 0},     // h1 and a8
      {"6k1/8/8/8/8/8/8/6K1 w - - 0 1", -16, -16, 0, 0},         // both on f-h
      {"2k5/8/8/8/8/8/8/K7 w - - 0 1", -4 - 16, -4 - 16, 0, 0},  // both on a-c
      {"6k1/8/8/8/8/8/8/4K3 w - - 0 1", -4 - 16, -16, 4, 0},     // only White's king central
      {"1k6/8/8/8/8/8/8/3K4 w - - 0 1", -4 - 16, -16, 4, 0},
      {"4k3/8/8/8/8/8/8/6K1 w - - 0 1", -16, -4 - 16, 0, 4},  // only Black's
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", -16, -16, 0, 0},      // both central
  };
  for (const Case& c : cases) {
    const PawnResult p = PawnStructureOf(c.fen, true);
    EXPECT_EQ(p.terms.scaleChange[White], c.white) << c.fen;
    EXPECT_EQ(p.terms.scaleChange[Black], c.black) << c.fen;
    EXPECT_EQ(p.scratch.pieceAdjust[WhiteKingCentre], c.whiteCentre) << c.fen;
    EXPECT_EQ(p.scratch.pieceAdjust[BlackKingCentre], c.blackCentre) << c.fen;
  }
  // In the endgame phase the wings count for nothing.
  const PawnResult p = PawnStructureOf("2k5/8/8/8/8/8/8/6K1 w - - 0 1");
  EXPECT_EQ(p.terms.scaleChange[White], 0);
  EXPECT_EQ(p.scratch.kingClass[White], 0);
}

TEST(PawnStructure, CentreFormations) {
  struct Case {
    const char* fen;
    int value;
  };
  const Case cases[] = {
      {"r3k2r/8/2p1p3/2Pp4/3P4/4P3/8/R3K2R w - - 0 1", -8},  // 1: c5 d4 e3 against c6 d5 e6
      {"r3k2r/8/4p3/3p4/2pP4/2P1P3/8/R3K2R w - - 0 1", 8},   // its colour mirror counts for Black
      {"r3k2r/8/2p1p3/2Pp4/3P4/8/4P3/R3K2R w - - 0 1", -8},  // e2 will do
      {"r3k2r/2p5/4p3/2Pp4/3P4/4P3/8/R3K2R w - - 0 1", -8},  // so will c7
      {"r3k2r/8/2p5/2Pp4/3P4/4P3/8/R3K2R w - - 0 1", 0},     // without e6 nothing matches
      {"r3k2r/8/4p3/3pP3/2p5/2P5/8/R3K2R w - - 0 1", 5},     // 2: c3, no d-pawn, e5 against c4 d5 e6
      {"r3k2r/8/4p3/3pP3/5P2/8/8/R3K2R w - - 0 1", 5},       // 3: no d-pawn, e5 f4 against d5 e6
      {"r5k1/8/8/4pP2/2P1P3/8/8/R3K2R w - - 0 1", 16},       // 4: c4 e4 f5 against e5, king g8
      {"r3k2r/8/8/4pP2/2P1P3/8/8/R3K2R w - - 0 1", 0},       // 4 needs Black's king on f-h
      {"r5k1/8/4p3/2ppP3/3P1P2/8/8/R3K2R w - - 0 1", 6},     // 5: d4 e5 f4 against c5 d5 e6
      {"r5k1/8/4p3/2ppPP2/3P4/8/8/R3K2R w - - 0 1", 13},     // 6: d4 e5 f5 against c5 d5 e6
      {"r5k1/5p2/4p3/4P3/8/8/8/R3K2R w - - 0 1", 4},         // 7: e5 against e6 f7
  };
  for (const Case& c : cases) EXPECT_EQ(CentreFormationScore(Load(c.fen)), c.value) << c.fen;
}

// --- Arithmetic ---

TEST(FileLanes, LanesWrapAloneAndSumModulo256) {
  FileLanes lanes;
  lanes.Add(3, -2);
  EXPECT_EQ(lanes.Lane(3), -2);
  EXPECT_EQ(lanes.Lane(4), 0);  // no borrow from the neighbour
  lanes.Add(std::uint8_t{0xFF}, 5);
  for (int f = 0; f < 8; ++f) EXPECT_EQ(lanes.Lane(f), f == 3 ? 3 : 5);
  EXPECT_EQ(lanes.Sum(), 38);
  lanes.Add(7, 125);  // 130 wraps within the h lane
  EXPECT_EQ(lanes.Lane(7), -126);
  EXPECT_EQ(lanes.Lane(6), 5);
  EXPECT_EQ(lanes.Sum(), static_cast<std::int8_t>(38 + 125));
}

TEST(PawnHash, ScaleChangeSaturatesPerByte) {
  EvalScratch s{};
  s.scaleWhiteAhead = 10;
  s.scaleBlackAhead = 250;
  ApplyScaleChange(s, {-20, 12, 0, 0});
  EXPECT_EQ(s.scaleWhiteAhead, 0);
  EXPECT_EQ(s.scaleBlackAhead, 255);
  ApplyScaleChange(s, {4, -5, 0, 0});
  EXPECT_EQ(s.scaleWhiteAhead, 4);
  EXPECT_EQ(s.scaleBlackAhead, 250);
}

// --- The hash ---

TEST(PawnHash, KeyTakesCastlingAndEndgamePhase) {
  const std::uint32_t both = PawnProbeKey(Load("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1"));
  const std::uint32_t none = PawnProbeKey(Load("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w - - 0 1"));
  const std::uint32_t ending = PawnProbeKey(Load("4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1"));
  const std::uint32_t middle = PawnProbeKey(Load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"));
  EXPECT_NE(both, none);
  EXPECT_NE(ending, middle);
  // En passant is no part of the skeleton.
  EXPECT_EQ(PawnProbeKey(Load("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1")),
            PawnProbeKey(Load("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1")));
}

TEST(PawnHash, StoreProbeAndHalfWrittenEntry) {
  const PlyRecord& r = Load("r1bq1rk1/pp2nppp/2n1p3/3pP3/1b1P4/2NB1N2/PP3PPP/R1BQK2R b KQ - 3 9");
  const std::uint32_t key = PawnProbeKey(r);
  PawnHashSlot slot{};
  EvalScratch s{};
  s.scaleWhiteAhead = s.scaleBlackAhead = 120;
  const std::int32_t score = EvaluatePawnStructure(r, s, &slot, key);

  PawnHashEntry entry{};
  ASSERT_TRUE(ProbePawnHash(slot, key, entry));
  EXPECT_EQ(entry.score, score);
  EXPECT_EQ(entry.passedPawns, s.passedPawns);
  EXPECT_EQ(entry.contactPawns, s.contactPawns);
  EXPECT_FALSE(ProbePawnHash(slot, key ^ 0x10000, entry));  // another check word

  // A writer stopped after its first step holds the slot: a miss.
  std::uint64_t claimed = 0;
  ASSERT_TRUE(ClaimPawnHashSlot(slot, claimed));
  EXPECT_FALSE(ProbePawnHash(slot, key, entry));
  // An all-zero slot is a miss for a real key.
  PawnHashSlot cleared{};
  EXPECT_FALSE(ProbePawnHash(cleared, key, entry));
}

// The entry a position's pawn structure stores, and its key.
struct StoredEntry {
  std::uint32_t key;
  PawnHashEntry entry;
};
StoredEntry EntryOf(const std::string& fen) {
  const PlyRecord& r = Load(fen);
  StoredEntry stored{PawnProbeKey(r), {}};
  PawnHashSlot slot{};
  EvalScratch s{};
  EvaluatePawnStructure(r, s, &slot, stored.key);
  EXPECT_TRUE(ProbePawnHash(slot, stored.key, stored.entry)) << fen;
  return stored;
}

// A hit hands out exactly what one store wrote.
::testing::AssertionResult HitsWith(const PawnHashSlot& slot, const StoredEntry& stored) {
  PawnHashEntry read{};
  if (!ProbePawnHash(slot, stored.key, read)) return ::testing::AssertionFailure() << "a miss";
  if (std::memcmp(&read, &stored.entry, sizeof read) != 0)
    return ::testing::AssertionFailure() << "another entry";
  return ::testing::AssertionSuccess();
}

const char* const WriterFenA = "r1bq1rk1/pp2nppp/2n1p3/3pP3/1b1P4/2NB1N2/PP3PPP/R1BQK2R b KQ - 3 9";
const char* const WriterFenB = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";

// Two writers on one slot, word by word: while one holds the slot the other
// writes nothing and a reader finds nothing, and once it has published the
// reader gets its entry whole. A mix of the two, the first word of one and
// some body words of the other, never reads as a hit.
TEST(PawnHash, TwoWritersOnOneSlotNeverMix) {
  const StoredEntry a = EntryOf(WriterFenA);
  const StoredEntry b = EntryOf(WriterFenB);
  ASSERT_NE(PawnHashCheck(a.key), PawnHashCheck(b.key));
  PawnHashSlot slot{};
  StorePawnHash(slot, a.entry);
  ASSERT_TRUE(HitsWith(slot, a));

  // B claims the slot and writes part of its body.
  std::uint64_t claimed = 0;
  ASSERT_TRUE(ClaimPawnHashSlot(slot, claimed));
  for (int word = 1; word <= 3; ++word) WritePawnHashWord(slot, b.entry, word);
  EXPECT_FALSE(HitsWith(slot, a));
  EXPECT_FALSE(HitsWith(slot, b));

  // A second writer meanwhile neither claims the slot nor changes a word of it.
  const PawnHashSlot during = slot;
  std::uint64_t second = 0;
  EXPECT_FALSE(ClaimPawnHashSlot(slot, second));
  StorePawnHash(slot, a.entry);
  EXPECT_EQ(std::memcmp(&slot, &during, sizeof slot), 0);

  // B finishes: its entry, whole.
  for (int word = 4; word < 8; ++word) WritePawnHashWord(slot, b.entry, word);
  EXPECT_FALSE(HitsWith(slot, b));
  PublishPawnHashEntry(slot, b.entry, claimed);
  EXPECT_TRUE(HitsWith(slot, b));
  EXPECT_FALSE(HitsWith(slot, a));
}

// A reader looks at the first word before and after the body. Every store
// changes that word, even one of an entry with the same key, score and scale
// change, so a store between the two looks never passes unseen; and the
// sequence that changes it wraps without touching the entry.
TEST(PawnHash, EveryStoreChangesTheFirstWord) {
  const StoredEntry a = EntryOf(WriterFenA);
  StoredEntry same = a;
  same.entry.passedPawns ^= Bitboard{1} << 20;
  same.entry.pieceAdjust[3] = static_cast<std::int8_t>(same.entry.pieceAdjust[3] + 1);
  PawnHashSlot slot{};
  for (int store = 0; store < 70000; ++store) {
    const std::uint64_t before = slot.words[0];
    StorePawnHash(slot, store % 2 == 0 ? a.entry : same.entry);
    ASSERT_NE(slot.words[0], before) << store;
    ASSERT_TRUE(HitsWith(slot, store % 2 == 0 ? a : same)) << store;
  }
}

// The same with real threads: two writers storing their entries into one slot
// while a third thread reads it; whatever timing the machine gives them, a
// hit is one entry whole.
TEST(ParallelPawnHash, WritersAndAReaderOnOneSlot) {
  const StoredEntry a = EntryOf(WriterFenA);
  const StoredEntry b = EntryOf(WriterFenB);
  PawnHashSlot slot{};
  constexpr int Stores = 100000;
  std::atomic<int> writing{2};
  auto writer = [&](const StoredEntry& mine) {
    for (int i = 0; i < Stores; ++i) StorePawnHash(slot, mine.entry);
    writing.fetch_sub(1);
  };
  std::thread first(writer, std::cref(a));
  std::thread second(writer, std::cref(b));
  int mixed = 0;
  while (writing.load() != 0) {
    for (const StoredEntry* stored : {&a, &b}) {
      PawnHashEntry read{};
      if (ProbePawnHash(slot, stored->key, read) && std::memcmp(&read, &stored->entry, sizeof read) != 0)
        ++mixed;
    }
  }
  first.join();
  second.join();
  EXPECT_EQ(mixed, 0);
}

// The whole evaluation, with the shared table cleared and then warm.
class PawnHashTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = PawnHashTable;
    PawnHashTable = {table_, Slots - 1};
  }
  void TearDown() override { PawnHashTable = saved_; }
  void Clear() {
    for (PawnHashSlot& slot : table_) slot = PawnHashSlot{};
  }

  static constexpr int Slots = 64;
  PawnHashTableState saved_{};
  PawnHashSlot table_[Slots]{};
};

TEST_F(PawnHashTableTest, HitAndMissGiveTheSameEvaluation) {
  const char* const fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r1bq1rk1/pp2nppp/2n1p3/3pP3/1b1P4/2NB1N2/PP3PPP/R1BQK2R b KQ - 3 9",
      "r2q1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/P4PPP/R2QKB1R w KQ - 0 10",  // White king central
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "1K6/PP6/8/8/8/8/8/7k b - - 0 1",
  };
  for (const char* fen : fens) {
    Clear();
    PlyRecord* root = &Load(fen);
    const std::int32_t miss = EvaluateStandalone(root);
    const std::int32_t missPawnScore = root->pawnScore;
    const EvalScratch afterMiss = EvalScratchOf(root);
    const std::uint32_t key = PawnProbeKey(*root);
    PawnHashEntry stored;
    ASSERT_TRUE(ProbePawnHash(*PawnHashSlotFor(key), key, stored)) << fen;  // the second run hits
    const std::int32_t hit = EvaluateStandalone(root);
    const EvalScratch& afterHit = EvalScratchOf(root);
    EXPECT_EQ(hit, miss) << fen;
    EXPECT_EQ(afterHit.scaleWhiteAhead, afterMiss.scaleWhiteAhead) << fen;
    EXPECT_EQ(afterHit.scaleBlackAhead, afterMiss.scaleBlackAhead) << fen;
    EXPECT_EQ(afterHit.unscaledScore, afterMiss.unscaledScore) << fen;
    EXPECT_EQ(afterHit.kingClass[White], afterMiss.kingClass[White]) << fen;
    EXPECT_EQ(afterHit.whitePawnAttacks, afterMiss.whitePawnAttacks) << fen;
    EXPECT_EQ(afterHit.passedPawns, afterMiss.passedPawns) << fen;
    EXPECT_EQ(afterHit.openSegments, afterMiss.openSegments) << fen;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(afterHit.pieceAdjust[i], afterMiss.pieceAdjust[i]) << fen;
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(afterHit.pawnColourWeights[i], afterMiss.pawnColourWeights[i]) << fen;
    // Only the lazy estimate of a fresh entry carries the king-centre bytes.
    const int centre = afterMiss.pieceAdjust[WhiteKingCentre] - afterMiss.pieceAdjust[BlackKingCentre];
    EXPECT_EQ(root->pawnScore == missPawnScore, centre == 0) << fen;
  }
}

TEST(EvalTrace, ListsTheTermsAndTheResult) {
  PlyRecord* root = &Load("1K6/PP6/8/8/8/8/8/7k w - - 0 1");
  const std::string trace = FormatEvalTrace(root);
  const std::int32_t score = ToWhiteView(*root, EvaluateStandalone(root));
  EXPECT_NE(trace.find("file a                      White  179  Black    0"), std::string::npos) << trace;
  EXPECT_NE(trace.find("pawn structure                               2792"), std::string::npos) << trace;
  const std::size_t at = trace.find("\nevaluation ");
  ASSERT_NE(at, std::string::npos) << trace;
  EXPECT_EQ(std::stoi(trace.substr(at + 12)), score) << trace;
}

}  // namespace
}  // namespace dravon
