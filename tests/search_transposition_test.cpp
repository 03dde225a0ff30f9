#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/board/tables.h"
#include "engine/board/thread_record.h"
#include "engine/search/transposition.h"

namespace dravon {
namespace {

// Keys that share a bucket: same top byte and low 16 bits, different middle.
constexpr std::uint64_t BucketKey(std::uint64_t middle) {
  // The mask keeps 40 bits, so a large value cannot spill into the top byte, which picks the
  // segment. BucketKey(1) is 0x2A00000000011234.
  return 0x2A00000000001234ull | ((middle & 0xFFFFFFFFFFull) << 16);
}

class TranspositionTableTest : public ::testing::Test {
 protected:
  // One segment is allocated for the whole suite, because SetUp only has to clear it, not allocate
  // it again.
  static void SetUpTestSuite() {
    table_ = std::make_unique<std::vector<TranspositionBucket>>(BucketsPerSegment);
  }
  static void TearDownTestSuite() { table_.reset(); }

  void SetUp() override {
    InitStaticTables();
    saved_ = TranspositionTable;
    // The segment must be installed before ClearTable runs, since clearing works on whatever table
    // the global state describes.
    ASSERT_EQ(SetupSegments(table_->data(), SegmentBytes), 1);
    ClearTable();
  }
  // The engine's own table (if any) comes back for later tests.
  void TearDown() override { TranspositionTable = saved_; }

  // The narrowing casts match the record's field widths. The thread pointer is needed even for
  // plain probes, because the repetition rule reads that thread's key history.
  PlyRecord Node(std::uint64_t key, int depth = 5, int side = White, std::uint8_t flags = 0) {
    PlyRecord node{};
    node.key = key;
    node.sideToMove = static_cast<std::uint8_t>(side);
    node.flags = flags;
    node.remainingDepth = static_cast<std::int8_t>(depth);
    node.materialSignature.high = 0x00000011;  // a knight each: not a pawn ending
    node.threadRecord = &thread_;
    return node;
  }

  // Each call builds its own record, so flags that one probe writes into its node cannot reach the
  // next. Depth 0 has no influence on whether the entry is usable.
  HashProbeResult Probe(std::uint64_t key, std::uint8_t generation = 0, int side = White,
                        std::uint8_t flags = 0) {
    PlyRecord node = Node(key, 0, side, flags);
    return HashProbe(node, generation);
  }

  static std::unique_ptr<std::vector<TranspositionBucket>> table_;
  // A copy of the global state, not of the buckets it points to.
  TranspositionTableState saved_;
  SearchThread thread_{};
};
std::unique_ptr<std::vector<TranspositionBucket>> TranspositionTableTest::table_;

TEST_F(TranspositionTableTest, StoredEntriesReadBackWhole) {
  struct Case {
    std::int32_t score;
    int depth;
    std::uint8_t flags;
    Move move;
    Move expectedMove;
    std::uint8_t expectedPromotion;
  };
  // The move type does not come back inside the move. It returns as a separate promotion number: 1
  // for the double step, 3 for the knight and 0 for the queen. The extra 0x55 is dropped as well.
  // The scores include values near both ends of the 16-bit range.
  const Case cases[] = {
      {0, 0, AlphaRaised, 0, 0, 0},
      {-32752, 12, FailHigh | AlphaRaised, EncodeMove(12, 14, TypeDoubleStep, 0x55), EncodeMove(12, 14), 1},
      {32744, 60, AlphaRaised | SingularMove | NoNullMove, EncodeMove(54, 55, TypePromoKnight),
       EncodeMove(54, 55), 3},
      {-1, 1, 0, EncodeMove(6, 7, TypePromoQueen), EncodeMove(6, 7), 0},
  };
  std::uint64_t middle = 1;
  for (const Case& c : cases) {
    const std::uint64_t key = BucketKey(middle++);
    PlyRecord node = Node(key, c.depth);
    HashStore(node, c.score, c.flags, c.move, 9);

    // This node asks at depth 5, yet the entry stored at depth 0 must still be usable: the probe
    // reports the stored depth and leaves the comparison to its caller.
    PlyRecord prober = Node(key);
    const HashProbeResult hit = HashProbe(prober, 9);
    EXPECT_TRUE(hit.usable);
    EXPECT_EQ(hit.score, c.score);
    EXPECT_EQ(hit.storedDepth, c.depth);
    EXPECT_EQ(hit.storedFlags, c.flags);
    EXPECT_EQ(hit.move, c.expectedMove);
    EXPECT_EQ(hit.promotion, c.expectedPromotion);
    // Of the stored flags, just these two are carried into the probing node. The bound flags are
    // handed back in the result alone.
    EXPECT_EQ(prober.nodeFlags, c.flags & (SingularMove | NoNullMove));
  }
}

TEST_F(TranspositionTableTest, BucketFromPlainKeyAndLockKeysCarryPositionState) {
  const std::uint64_t key = 0x0123456789ABCDEFull;
  // The top byte 0x01 selects slot 1 and the low 16 bits select bucket 0xCDEF within that segment.
  EXPECT_EQ(BucketFor(key), TranspositionTable.SegmentTable[1] + 0xCDEF);

  const LockKeys white = LockKeysFor(key, White, 0);
  // The low lock is the key's lower half with the side to move in its lowest bit: for this key
  // White gives ...EE and Black ...EF. The high lock is the upper half mixed with the castling and
  // en-passant key.
  EXPECT_EQ(white.low, 0x89ABCDEEu);
  EXPECT_EQ(white.high, 0x01234567u ^ CastleEpKey[0]);
  EXPECT_EQ(LockKeysFor(key, Black, 0).low, 0x89ABCDEFu);
  // Bits above the castling and en-passant state do not enter the lock.
  EXPECT_EQ(LockKeysFor(key, White, CastleWhiteKing | EpPossible | EndgamePhase | NullMoveAllowed).high,
            0x01234567u ^ CastleEpKey[CastleWhiteKing | EpPossible]);
}

TEST_F(TranspositionTableTest, SamePiecesWithOtherStateAreOtherPositions) {
  const std::uint64_t key = BucketKey(7);
  PlyRecord node = Node(key, 4, White, CastleWhiteKing | CastleBlackKing);
  HashStore(node, 100, AlphaRaised, EncodeMove(1, 2), 0);

  EXPECT_TRUE(Probe(key, 0, White, CastleWhiteKing | CastleBlackKing).usable);
  // The side is part of the lock, so the other side gets no move either. An entry from an earlier
  // generation, by contrast, still yields its move.
  EXPECT_EQ(Probe(key, 0, Black, CastleWhiteKing | CastleBlackKing).move, 0u) << "after a null move";
  EXPECT_FALSE(Probe(key, 0, Black, CastleWhiteKing | CastleBlackKing).usable);
  EXPECT_FALSE(Probe(key, 0, White, CastleWhiteKing).usable);
  EXPECT_FALSE(Probe(key, 0, White, CastleWhiteKing | CastleBlackKing | EpPossible).usable);
  // Bits outside the position's identity do not matter.
  EXPECT_TRUE(Probe(key, 0, White, CastleWhiteKing | CastleBlackKing | NullMoveAllowed).usable);
}

TEST_F(TranspositionTableTest, EntryOfEarlierGameMoveGivesOnlyItsMove) {
  const std::uint64_t key = BucketKey(3);
  PlyRecord node = Node(key, 8);
  HashStore(node, 50, AlphaRaised, EncodeMove(10, 20), 5);

  // Generation 6 asks for an entry written in generation 5. The lock matches, so the move can
  // still help ordering, but the score may not be used.
  const HashProbeResult later = Probe(key, 6);
  EXPECT_FALSE(later.usable);
  EXPECT_EQ(later.move, EncodeMove(10, 20));
  EXPECT_TRUE(Probe(key, 5).usable);
}

TEST_F(TranspositionTableTest, TornEntryReadsAsMiss) {
  // A writer caught between its word stores leaves a lock that disagrees with
  // its data: any one word changed alone must make the entry a miss.
  for (int wordGroup = 0; wordGroup < 4; ++wordGroup) {
    ClearTable();
    const std::uint64_t key = BucketKey(11);
    PlyRecord node = Node(key, 6);
    HashStore(node, 300, AlphaRaised, EncodeMove(3, 4), 0);
    ASSERT_TRUE(Probe(key).usable);

    TranspositionBucket* bucket = BucketFor(key);
    // Stepping by four hits slot 0 of each group in turn: low lock, first data word, high lock,
    // second data word. This relies on the first store into a cleared bucket taking slot 0. Each
    // lock is XORed with its data word, so a flipped bit in either one yields the wrong key half.
    bucket->word[4 * wordGroup] ^= 0x00010000;
    const HashProbeResult torn = Probe(key);
    EXPECT_FALSE(torn.usable) << "word group " << wordGroup;
    EXPECT_EQ(torn.move, 0u) << "word group " << wordGroup;
  }
}

// One store of the interleaving tests: what a writer puts in the entry.
struct Version {
  std::int32_t score;
  int depth;
  std::uint8_t flags;
  Move move;
};

// The four words of entry 0 after one store of `v` into a cleared bucket.
using EntryImage = std::array<std::uint32_t, 4>;  // lockLow, data1, lockHigh, data2
constexpr int EntryWordIndex[4] = {0, 4, 8, 12};

bool SameHit(const HashProbeResult& x, const HashProbeResult& y) {
  return x.usable == y.usable && x.score == y.score && x.storedDepth == y.storedDepth &&
         x.storedFlags == y.storedFlags && x.move == y.move && x.promotion == y.promotion;
}

// Several stores of one position overlapping a reader: whichever store each
// of the four words comes from, a hit is one store's entry whole. The reader
// tries every assignment of the versions' words to the entry's four words.
TEST_F(TranspositionTableTest, WritersOfOnePositionNeverMix) {
  const std::uint64_t key = BucketKey(31);
  const Version a = {120, 6, AlphaRaised, EncodeMove(12, 28)};
  const Version b = {-40, 9, FailHigh | SingularMove, EncodeMove(52, 60, TypePromoRook)};
  // Differs from a's first data word by the same bits as from b's second, so
  // a lock that only XORs the data words together passes a mix of a and b.
  const Version c = {-40 ^ 1, 6 ^ 1, AlphaRaised, EncodeMove(52, 60, TypePromoRook)};
  const Version o = {7, 2, 0, EncodeMove(1, 2)};
  struct Case {
    const char* name;
    std::vector<Version> versions;
  };
  const Case cases[] = {
      {"two writers", {a, b}},
      {"a writer over the old entry", {o, a}},
      {"two writers over the old entry", {o, a, b}},
      {"three writers", {a, b, c}},
  };
  for (const Case& cs : cases) {
    std::vector<EntryImage> images;
    std::vector<HashProbeResult> wholes;
    for (const Version& v : cs.versions) {
      ClearTable();
      PlyRecord node = Node(key, v.depth);
      HashStore(node, v.score, v.flags, v.move, 3);
      const TranspositionBucket& bucket = *BucketFor(key);
      images.push_back({bucket.word[0], bucket.word[4], bucket.word[8], bucket.word[12]});
      wholes.push_back(Probe(key, 3));
      ASSERT_TRUE(wholes.back().usable) << cs.name;
    }
    const int n = static_cast<int>(images.size());
    int mixes = 0;
    for (int pick = 0; pick < n * n * n * n; ++pick) {
      ClearTable();
      TranspositionBucket* bucket = BucketFor(key);
      for (int w = 0, rest = pick; w < 4; ++w, rest /= n) {
        bucket->word[EntryWordIndex[w]] =
            images[static_cast<std::size_t>(rest % n)][static_cast<std::size_t>(w)];
      }
      const HashProbeResult read = Probe(key, 3);
      if (!read.usable) continue;
      bool whole = false;
      for (const HashProbeResult& h : wholes) whole = whole || SameHit(read, h);
      if (!whole) {
        ++mixes;
        ADD_FAILURE() << cs.name << ": words " << pick << " read as depth " << read.storedDepth << ", score "
                      << read.score;
      }
    }
    EXPECT_EQ(mixes, 0) << cs.name;
  }
}

TEST_F(TranspositionTableTest, ClearedBucketsHoldNoEntry) {
  const std::uint64_t key = BucketKey(5);
  PlyRecord node = Node(key, 3);
  HashStore(node, 1, AlphaRaised, EncodeMove(1, 2), 0);
  ClearTable();
  EXPECT_FALSE(Probe(key).usable);
  EXPECT_EQ(Probe(key).move, 0u);

  // An empty slot is marked by its first data word, not by zeros throughout. Entry counts in other
  // tests compare against that same value.
  const TranspositionBucket& bucket = *BucketFor(key);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bucket.word[i], 0u);
    EXPECT_EQ(bucket.word[4 + i], ClearedData1);
    EXPECT_EQ(bucket.word[8 + i], 0u);
    EXPECT_EQ(bucket.word[12 + i], 0u);
  }
}

TEST_F(TranspositionTableTest, SamePositionKeepsClearlyDeeperCurrentResult) {
  struct Case {
    const char* name;
    int oldDepth;
    std::uint8_t oldGeneration;
    std::uint32_t pieces;  // materialSignature.high
    int newDepth;
    bool kept;
  };
  // The old result survives only if it is of the current generation, at least two plies deeper,
  // and pieces other than pawns remain. Depth 7 against 5 is kept, 6 against 5 is overwritten.
  const Case cases[] = {
      {"two plies deeper", 7, 4, 0x11, 5, true},   {"one ply deeper", 6, 4, 0x11, 5, false},
      {"kings and pawns only", 7, 4, 0, 5, false}, {"earlier game move", 7, 3, 0x11, 5, false},
      {"shallower", 2, 4, 0x11, 5, false},
  };
  for (const Case& c : cases) {
    ClearTable();
    const std::uint64_t key = BucketKey(21);
    PlyRecord node = Node(key, c.oldDepth);
    node.materialSignature.high = c.pieces;
    HashStore(node, 111, AlphaRaised, EncodeMove(1, 2), c.oldGeneration);
    node.remainingDepth = static_cast<std::int8_t>(c.newDepth);
    HashStore(node, 222, FailHigh, EncodeMove(3, 4), 4);

    // Generation 0 matches none of the stores, so the hit is not usable, but its score and depth
    // are filled in all the same and show which result stayed.
    const HashProbeResult hit = Probe(key, 0);
    EXPECT_EQ(hit.score, c.kept ? 111 : 222) << c.name;
    EXPECT_EQ(hit.storedDepth, c.kept ? c.oldDepth : c.newDepth) << c.name;
    // Never two entries for one position: the other slots stay cleared.
    int entries = 0;
    for (int i = 0; i < 4; ++i) entries += BucketFor(key)->word[4 + i] != ClearedData1;
    EXPECT_EQ(entries, 1) << c.name;
  }
}

TEST_F(TranspositionTableTest, NewPositionReplacesTheVictim) {
  // Current generation 2. Entry 0 is spared only while it is current and at
  // least as deep as the new result; later entries are judged by depth alone.
  struct Case {
    const char* name;
    int depths[4];
    std::uint8_t generations[4];
    int newDepth;
    int victim;
  };
  const Case cases[] = {
      {"shallowest of the later entries", {10, 3, 5, 7}, {2, 2, 2, 2}, 4, 1},
      {"tie keeps the earlier entry", {10, 5, 3, 3}, {2, 2, 2, 2}, 4, 2},
      {"shallower first entry goes first", {2, 1, 5, 7}, {2, 2, 2, 2}, 4, 0},
      {"old first entry goes first", {20, 1, 5, 7}, {1, 2, 2, 2}, 4, 0},
      {"old later entry is not preferred", {9, 6, 8, 7}, {2, 2, 1, 1}, 9, 1},
  };
  for (const Case& c : cases) {
    ClearTable();
    TranspositionBucket* bucket = BucketFor(BucketKey(0));
    // Lay the four entries out directly so every slot holds a known depth.
    for (int i = 0; i < 4; ++i) {
      const LockKeys keys = LockKeysFor(BucketKey(100 + i), White, 0);
      const std::uint32_t data1 = static_cast<std::uint8_t>(c.depths[i]) |
                                  (std::uint32_t{c.generations[i]} << 8) | (AlphaRaised << 16);
      const std::uint32_t data2 = static_cast<std::uint32_t>(i + 1) << 16;
      const EntryLocks locks = EntryLocksFor(keys, data1, data2);
      bucket->word[i] = locks.low;
      bucket->word[4 + i] = data1;
      bucket->word[8 + i] = locks.high;
      bucket->word[12 + i] = data2;
    }
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Probe(BucketKey(100 + i), 2).storedDepth, c.depths[i]) << c.name;

    PlyRecord node = Node(BucketKey(200), c.newDepth);
    HashStore(node, 77, AlphaRaised, EncodeMove(9, 10), 2);

    EXPECT_EQ(Probe(BucketKey(200), 2).score, 77) << c.name;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Probe(BucketKey(100 + i), 2).move != 0, i != c.victim) << c.name << ", entry " << i;
    }
  }
}

TEST_F(TranspositionTableTest, RepetitionAndFiftyMoveRule) {
  struct Case {
    const char* name;
    int halfmoveClock;
    int repeatDistance;  // 0: no earlier occurrence
    ProbeForm form;
    bool draw;
  };
  // A repetition needs an even distance of at least 4 that does not exceed the clock. At clock 100
  // in check even a repetition four plies back is not reported, since the position could be mate.
  const Case cases[] = {
      {"clock 3 looks for nothing", 3, 4, ProbeForm::Normal, false},
      {"clock 4 sees four plies back", 4, 4, ProbeForm::Normal, true},
      {"two plies back is no repetition", 4, 2, ProbeForm::Normal, false},
      {"odd distance is the other side to move", 9, 5, ProbeForm::Normal, false},
      {"beyond the clock a capture intervened", 10, 12, ProbeForm::Normal, false},
      {"reaches into the game before the root", 98, 98, ProbeForm::Normal, true},
      {"repetition also in check", 8, 6, ProbeForm::InCheck, true},
      {"fifty moves", 100, 0, ProbeForm::Normal, true},
      {"fifty moves in check left to the node", 100, 4, ProbeForm::InCheck, false},
  };
  for (const Case& c : cases) {
    const int ply = 6;
    // Distinct filler values, none equal to the probed key, leave the planted occurrence as the
    // only possible match. The table is empty, so a usable answer can come only from the draw
    // rules.
    for (int i = 0; i < KeyHistorySize; ++i) thread_.keyHistory[i] = 0x1000 + i;
    const std::uint64_t key = BucketKey(42);
    std::uint64_t* here = thread_.historyAt(ply);
    *here = key;
    // Distance 98 at ply 6 reaches 92 plies back beyond the root, so the history needs that much
    // room in front of it.
    if (c.repeatDistance > 0) here[-c.repeatDistance] = key;

    PlyRecord node = Node(key);
    node.plyIndex = ply;
    node.halfmoveClock = static_cast<std::uint8_t>(c.halfmoveClock);
    const HashProbeResult r = HashProbe(node, 0, c.form);
    EXPECT_EQ(r.usable, c.draw) << c.name;
    if (c.draw) {
      EXPECT_EQ(r.score, 0) << c.name;
      EXPECT_EQ(r.storedFlags, AlphaRaised) << c.name;
      EXPECT_EQ(r.storedDepth, DrawStoredDepth) << c.name;
      EXPECT_EQ(r.move, 0u) << c.name;
    }
  }
}

TEST_F(TranspositionTableTest, HashBoundCutsOrNarrowsTheWindow) {
  struct Case {
    std::uint8_t stored;
    std::int32_t score;
    bool cut;
    std::int32_t alpha, beta;  // window afterwards, from (-100, 100)
    bool alphaRaised;
  };
  // FailHigh marks a lower bound, AlphaRaised alone an exact score and 0 an upper bound. A lower
  // bound of 100 meets beta and cuts, while 40 only lifts alpha. An upper bound of 30 pulls beta
  // down to 30, and 400 says nothing new. A cut leaves the window as it was.
  const Case cases[] = {
      {FailHigh, 100, true, -100, 100, false},   {FailHigh | AlphaRaised, 40, false, 40, 100, true},
      {FailHigh, -100, false, -100, 100, false}, {AlphaRaised, -500, true, -100, 100, false},
      {0, -100, true, -100, 100, false},         {0, 30, false, -100, 30, false},
      {0, 400, false, -100, 100, false},
  };
  for (const Case& c : cases) {
    PlyRecord node = Node(1);
    node.alpha = -100;
    node.beta = 100;
    node.bestScore = -32768;
    EXPECT_EQ(ApplyHashBound(node, c.score, c.stored), c.cut) << int{c.stored} << " " << c.score;
    EXPECT_EQ(node.alpha, c.alpha);
    EXPECT_EQ(node.beta, c.beta);
    EXPECT_EQ((node.nodeFlags & AlphaRaised) != 0, c.alphaRaised);
    if (c.alphaRaised) {
      EXPECT_EQ(node.bestScore, c.score);
    }
  }
}

// The same with real threads: two threads store their results for one
// position again and again while a third probes it; whatever timing the
// machine gives them, a hit is one store's entry whole.
class ParallelTranspositionTableTest : public TranspositionTableTest {};

TEST_F(ParallelTranspositionTableTest, WritersAndAReaderOnOneEntry) {
  const std::uint64_t key = BucketKey(57);
  const Version versions[2] = {{120, 6, AlphaRaised, EncodeMove(12, 28)},
                               {-40, 9, FailHigh | SingularMove, EncodeMove(52, 60, TypePromoRook)}};
  HashProbeResult wholes[2];
  for (int i = 0; i < 2; ++i) {
    ClearTable();
    PlyRecord node = Node(key, versions[i].depth);
    HashStore(node, versions[i].score, versions[i].flags, versions[i].move, 3);
    wholes[i] = Probe(key, 3);
  }
  ClearTable();

  constexpr int Stores = 200000;
  std::atomic<int> writing{2};
  auto writer = [&](const Version& v) {
    PlyRecord node = Node(key, v.depth);
    node.materialSignature.high = 0;  // kings and pawns: every store replaces the entry
    for (int i = 0; i < Stores; ++i) HashStore(node, v.score, v.flags, v.move, 3);
    writing.fetch_sub(1);
  };
  std::thread first(writer, std::cref(versions[0]));
  std::thread second(writer, std::cref(versions[1]));
  int mixed = 0;
  while (writing.load() != 0) {
    const HashProbeResult read = Probe(key, 3);
    if (read.usable && !SameHit(read, wholes[0]) && !SameHit(read, wholes[1])) ++mixed;
  }
  first.join();
  second.join();
  EXPECT_EQ(mixed, 0);
}

TEST(TranspositionSegments, SegmentsAreHandedOutRoundRobin) {
  // Without the restore at the end, the global table would go on pointing into a block that is
  // freed when the test returns.
  const TranspositionTableState saved = TranspositionTable;
  // A partial fourth segment is left unused.
  std::vector<TranspositionBucket> block(3 * BucketsPerSegment + 1024);
  ASSERT_EQ(SetupSegments(block.data(), block.size() * sizeof(TranspositionBucket)), 1);
  EXPECT_EQ(TranspositionTable.segmentCount, 3);
  // With three segments slot 3 wraps to segment 0 and slot 4 to segment 1, so every slot leads to
  // real memory.
  for (int i = 0; i < SegmentSlots; ++i) {
    EXPECT_EQ(TranspositionTable.SegmentTable[i], block.data() + (i % 3) * BucketsPerSegment) << i;
  }
  TranspositionTable = saved;
}

// Beyond 1 GB the slot index widens to as many top bits as the segments
// need; the addresses alone tell it, so no memory is touched.
TEST(TranspositionSegments, TablesBeyondOneGigabyteUseWiderSlots) {
  const TranspositionTableState saved = TranspositionTable;
  // A made-up, well-aligned address used for pointer arithmetic alone; storing, probing or
  // clearing here would access unmapped memory.
  auto* const block = reinterpret_cast<TranspositionBucket*>(std::uintptr_t{1} << 44);
  struct Case {
    std::size_t segments;
    int shift;
  };
  // The shift is 64 minus the bits needed to number the segments: 256 fit in 8 bits, 257 need 9,
  // and 3000 need 12, giving 52.
  for (const Case c : {Case{256, 56}, Case{257, 55}, Case{512, 55}, Case{3000, 52}, Case{16384, 50}}) {
    SCOPED_TRACE(c.segments);
    ASSERT_EQ(SetupSegments(block, c.segments * SegmentBytes + 4096), 1);
    EXPECT_EQ(TranspositionTable.segmentCount, static_cast<int>(c.segments));
    EXPECT_EQ(TranspositionTable.segmentShift, c.shift);
    // Every segment is reached, the last one too, and no slot points past the table.
    const std::uint64_t lastSlot = (std::uint64_t{1} << (64 - c.shift)) - 1;
    EXPECT_EQ(BucketFor((c.segments - 1) << c.shift), block + (c.segments - 1) * BucketsPerSegment);
    EXPECT_LT(BucketFor(~std::uint64_t{0}), block + c.segments * BucketsPerSegment);
    EXPECT_EQ(BucketFor((lastSlot << c.shift) | 0x1234),
              block + (lastSlot % c.segments) * BucketsPerSegment + 0x1234);
  }
  // More than 64 GB: the rest is left unused.
  ASSERT_EQ(SetupSegments(block, 20000 * SegmentBytes), 1);
  EXPECT_EQ(TranspositionTable.segmentCount, MaxSegmentSlots);
  TranspositionTable = saved;
}

TEST(TranspositionSegments, TableBelowOneSegmentIsRefusedAndInert) {
  const TranspositionTableState saved = TranspositionTable;
  InitStaticTables();
  std::vector<TranspositionBucket> block(BucketsPerSegment);
  // 64 bytes is one bucket of sixteen 32-bit words, so this is the largest whole number of buckets
  // that must still be refused.
  EXPECT_EQ(SetupSegments(block.data(), SegmentBytes - 64), 0);
  EXPECT_EQ(SetupSegments(reinterpret_cast<char*>(block.data()) + 8, SegmentBytes), 0) << "misaligned";
  EXPECT_EQ(SetupSegments(nullptr, SegmentBytes), 0);

  // An unset table stores nothing and answers only the draw rules.
  SearchThread thread{};
  PlyRecord node{};
  node.key = 0x0123456789ABCDEFull;
  node.remainingDepth = 3;
  node.threadRecord = &thread;
  ClearTable();
  HashStore(node, 5, AlphaRaised, EncodeMove(1, 2), 0);
  EXPECT_FALSE(HashProbe(node, 0).usable);
  // The fifty-move draw needs no table, so the same node that just missed now gets an answer.
  node.halfmoveClock = 100;
  EXPECT_TRUE(HashProbe(node, 0).usable);
  TranspositionTable = saved;
}

}  // namespace
}  // namespace dravon
