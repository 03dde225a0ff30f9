#include "engine/endgame/kpk.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/endgame/kpk_solver.h"
#include "engine/endgame/wrong_bishop.h"

namespace dravon {

KingPawnTable KpkTable;
KingPawnTable KpkpTable;

namespace {

// Until the tables are built every offset is 0 and reads this empty set.
constexpr Bitboard EmptyPool[1] = {0};
const Bitboard* KingPawnPool = EmptyPool;
std::vector<Bitboard> PoolStorage;

constexpr Square MirrorFile(Square s) { return s ^ 0x38; }

void Compress(const KingPawnSets& sets, KingPawnTable& table) {
  for (int i = 0; i < KingPawnTableEntries; ++i) {
    // The search finds an exact match, since the pool was built from these same sets and is
    // sorted.
    const auto found = std::lower_bound(PoolStorage.begin(), PoolStorage.end(), sets[i]);
    table.poolOffset[i] = static_cast<std::uint16_t>(found - PoolStorage.begin());
  }
}

void BuildTables() {
  const auto solution = std::make_unique<KingPawnSolution>();
  SolveKingPawnEndings(*solution);

  // Sorted distinct sets; the empty set, by far the most common, comes first.
  PoolStorage.assign(solution->kpk.begin(), solution->kpk.end());
  PoolStorage.insert(PoolStorage.end(), solution->kpkp.begin(), solution->kpkp.end());
  PoolStorage.push_back(0);
  std::sort(PoolStorage.begin(), PoolStorage.end());
  PoolStorage.erase(std::unique(PoolStorage.begin(), PoolStorage.end()), PoolStorage.end());
  PoolStorage.shrink_to_fit();
  // Two tables of 1,536 sets cannot hold more distinct sets than 16-bit offsets address.
  static_assert(2 * KingPawnTableEntries + 1 <= 65536);

  Compress(solution->kpk, KpkTable);
  Compress(solution->kpkp, KpkpTable);
  KingPawnPool = PoolStorage.data();
  // The wrong-bishop ending falls back on king and pawn when the bishop is taken.
  BuildWrongBishopTable();
}

}  // namespace

void InitKingPawnTables() {
  static std::once_flag once;
  std::call_once(once, BuildTables);
}

Bitboard KingPawnSet(const KingPawnTable& table, Square pawn, Square king) {
  const bool valid = static_cast<unsigned>(pawn) < 32 && RankOfSquare(pawn) >= 1 && RankOfSquare(pawn) <= 6 &&
                     static_cast<unsigned>(king) < 64;
  if (!valid) return 0;
  // A pawn on b4 and a king on e5 (36) give (2 * 4 + 1) * 64 + 36 = 612; the highest entry is
  // 1535.
  const int entry = ((RankOfSquare(pawn) - 1) * 4 + FileOfSquare(pawn)) * 64 + king;
  return KingPawnPool[table.poolOffset[entry]];
}

namespace {

bool Contains(const KingPawnTable& table, Square pawn, Square king, Square member) {
  if (static_cast<unsigned>(pawn) >= 64 || static_cast<unsigned>(king) >= 64 ||
      static_cast<unsigned>(member) >= 64) {
    return false;
  }
  // All three men must be mirrored together to keep the position equivalent: a pawn on g2 (49)
  // becomes b2 (9).
  if (FileOfSquare(pawn) >= 4) {
    pawn = MirrorFile(pawn);
    king = MirrorFile(king);
    member = MirrorFile(member);
  }
  return (KingPawnSet(table, pawn, king) >> member) & 1;
}

}  // namespace

bool KpkWhiteWins(Square whitePawn, Square whiteKing, Square blackKing) {
  // This table is keyed by the defending king and KpkpTable by the attacking one, so the king
  // arguments swap places between the two queries.
  return Contains(KpkTable, whitePawn, blackKing, whiteKing);
}

bool KpkpWhiteWins(Square whitePawn, Square whiteKing, Square blackKing) {
  return Contains(KpkpTable, whitePawn, whiteKing, blackKing);
}

std::size_t KingPawnTableBytes() {
  return sizeof(KpkTable) + sizeof(KpkpTable) + PoolStorage.size() * sizeof(Bitboard);
}

}  // namespace dravon
