#include "engine/search/mate_search.h"

#include <algorithm>
#include <iterator>

#include "engine/board/attacks.h"
#include "engine/board/makemove.h"
#include "engine/board/movegen.h"
#include "engine/board/thread_record.h"
#include "engine/search/engine_state.h"
#include "engine/search/iteration.h"
#include "engine/search/limits.h"
#include "engine/search/reports.h"
#include "engine/search/root_search.h"
#include "engine/search/search.h"
#include "engine/search/transposition.h"

namespace dravon {

MateSearchState MateSearch;

namespace {

// XORed into the root's key and the game's key history: every key the mate
// search makes from them carries it, so its table entries and the ordinary
// search's never meet, while repetitions still compare equal keys.
constexpr std::uint64_t MateKeySalt = 0x9D3A5C71E4B2F06Bull;

// The verification of a mate the ordinary search found spends about this
// many times the run's nodes so far, and at least the floor.
constexpr std::uint64_t VerifyNodesFactor = 2;
constexpr std::uint64_t VerifyNodesFloor = 20'000'000;  // a few seconds
constexpr std::uint64_t VerifyGrowth = 4;               // an iteration's nodes over the last one's, about

// Beyond any score: frontier futility's estimate always reaches alpha.
constexpr std::int32_t MateFrontierSlack = 1 << 20;

bool StopSeen() { return (SearchControl.load(std::memory_order_relaxed) & AnyStop) != 0; }

bool InCheckRecord(const PlyRecord& r) { return r.checkSquare != NotInCheck; }

// Every pseudo-legal move of the record, unordered (the hash move included).
Move* LegalCandidates(const PlyRecord& r, Move* list) {
  return InCheckRecord(r) ? GenEvasionsUnordered(r, list) : GenAllUnordered(r, list);
}

// Has the side to move a legal move? Uses r[1] as scratch.
bool HasLegalMove(PlyRecord* r) {
  Move moves[256];
  Move* const end = LegalCandidates(*r, moves);
  for (const Move* m = moves; m != end; ++m) {
    MakeMove(*r, r[1], *m);
    if (!IsMoverInCheck(r[1])) return true;
  }
  return false;
}

// The last moves of a line, where the search stored no entries, are solved
// by trying every move: up to mates in this many moves (a few milliseconds).
constexpr int SolvedMateMoves = 2;

bool MatesWithin(PlyRecord* node, int moves);

// Is the side to move checkmated now, or mated within `moves` - 1 further
// moves of the opponent whatever it plays? Stalemate is no mate.
bool MatedWithin(PlyRecord* node, int moves) {
  Move replies[256];
  Move* const end = LegalCandidates(*node, replies);
  bool any = false;
  for (const Move* r = replies; r != end; ++r) {
    MakeMove(*node, node[1], *r);
    if (IsMoverInCheck(node[1])) continue;
    any = true;
    if (moves <= 1 || !MatesWithin(node + 1, moves - 1)) return false;
  }
  return any || InCheckRecord(*node);
}

// Can the side to move mate within `moves` moves?
bool MatesWithin(PlyRecord* node, int moves) {
  Move list[256];
  Move* const end = LegalCandidates(*node, list);
  for (const Move* m = list; m != end; ++m) {
    MakeMove(*node, node[1], *m);
    if (!IsMoverInCheck(node[1]) && MatedWithin(node + 1, moves)) return true;
  }
  return false;
}

}  // namespace

void ResetMateSearch() {
  MateSearch = MateSearchState{};
  SearchKeySalt.store(0, std::memory_order_relaxed);
  SearchSettings.frontierSlack = 0;
  SearchSettings.mateWindowStep = 0;
}

void EnterMateSearch() {
  if (MateSearch.active) return;
  MateSearch.active = true;
  PlyRecord* const root = MainRoot();
  root->key ^= MateKeySalt;
  SearchKeySalt.store(MateKeySalt, std::memory_order_relaxed);
  std::uint64_t* const history = ThreadRecordTable[0].keyHistory;
  for (int i = 0; i <= KeyHistoryRoot; ++i) history[i] ^= MateKeySalt;
  MateSearch.rootNullMove = root->flags & NullMoveAllowed;
  root->flags &= ~NullMoveAllowed;
  SearchSettings.frontierSlack = MateFrontierSlack;
  SearchSettings.mateWindowStep = MateStep;
}

void LeaveMateSearch() {
  if (!MateSearch.active) return;
  MateSearch.active = false;
  PlyRecord* const root = MainRoot();
  root->key ^= MateKeySalt;
  SearchKeySalt.store(0, std::memory_order_relaxed);
  std::uint64_t* const history = ThreadRecordTable[0].keyHistory;
  for (int i = 0; i <= KeyHistoryRoot; ++i) history[i] ^= MateKeySalt;
  root->flags |= MateSearch.rootNullMove;
  SearchSettings.frontierSlack = 0;
  SearchSettings.mateWindowStep = 0;
}

int MatePlies(std::int32_t score) {
  if (score > MateFoundScore) return 2 * ((ScoreMax - score) / MateStep) - 1;
  if (score < -MateFoundScore) return 2 * ((score + ScoreMax) / MateStep);
  return 0;
}

bool HoldRootLine(std::int32_t score) {
  if (MateSearch.quiet) return true;
  if (!Limits.exactMates || MateSearch.active || MatePlies(score) == 0) return false;
  MateSearch.lineHeld = true;
  return true;
}

void ReportHeldMate() {
  MateSearch.lineHeld = false;
  if (!StopSeen()) {
    // 1. The held line, the best so far until the mate search finds a shorter one.
    Move best[PvBufferSize];
    std::copy(std::begin(RootState.pvBuffer), std::end(RootState.pvBuffer), best);
    const std::int32_t heldScore = RootState.rootScore;
    std::int32_t bestScore = heldScore;
    std::int32_t bestBound = RunReports.boundNote;

    // 2. The mate search spends about twice the run's nodes so far (and
    // some): an iteration starts only when one growing by the usual factor
    // over the last fits. Then the ordinary search goes on, and the next mate
    // it holds is verified further (the table keeps what this one searched).
    const std::uint64_t start = NodeTotal();
    const std::uint64_t budget = std::max<std::uint64_t>(VerifyNodesFactor * start, VerifyNodesFloor);

    // 3. The mate search from depth 1, unreported. A mate it finds at a depth
    // at least its own length is the shortest there is. A mate of ours needs
    // no search of its own length: two plies less see every shorter one. A
    // mate against us is searched to its length, for the longest defence.
    int searchTo = heldScore > 0 ? MatePlies(heldScore) - 2 : MatePlies(heldScore);
    EnterMateSearch();
    MateSearch.quiet = true;
    RootState.rootScore = -MainRoot()->incrementalScore;
    bool found = false;
    bool stopped = false;
    bool outOfNodes = false;
    std::uint64_t before = start;
    for (int k = 1; k <= searchTo && k <= MaxReportedDepth; ++k) {
      const std::uint64_t now = NodeTotal();
      if (now - start + (now - before) * VerifyGrowth > budget) {
        outOfNodes = true;
        break;
      }
      before = now;
      SortRootMoves();
      std::fill(std::begin(rootScores), std::end(rootScores), ScoreMin);
      RootSearch(k);
      if (StopSeen()) {
        stopped = true;
        break;
      }
      const std::int32_t score = RootState.rootScore;
      const int plies = MatePlies(score);
      if (plies != 0 && plies <= k) {
        found = true;
        break;
      }
      // A shorter mate of ours, not yet shown the shortest: the best so far.
      if (heldScore > 0 && plies != 0 && score > bestScore) {
        std::copy(std::begin(RootState.pvBuffer), std::end(RootState.pvBuffer), best);
        bestScore = score;
        bestBound = 0;
        searchTo = plies - 2;
      }
    }
    MateSearch.quiet = false;

    // 4. Nothing shorter: the best line stands, proven shortest unless the
    // search was stopped or ran out of nodes first. A mate against us that the mate search does
    // not find within its length was the pruning's: its answer stands instead.
    const bool refuted = !found && !stopped && !outOfNodes && heldScore < 0;
    if (found) {
      RunReports.boundNote = 0;
    } else if (!refuted) {
      std::copy(std::begin(best), std::end(best), RootState.pvBuffer);
      RootState.rootScore = bestScore;
      RunReports.boundNote = bestBound;
    }
    MateSearch.proven = found || (!stopped && !outOfNodes && heldScore > 0);
    if (outOfNodes) LeaveMateSearch();
  }
  RunReports.pvPending |= PvPendingLine | PvSendNow;
  ReportPv();
}

void ReportProvenMate() {
  RunReports.boundNote = 0;
  ReportPv();
}

Move MateLineMove(PlyRecord* node, int ply) {
  // 1. Who mates here, and in how many moves at most from this node on.
  const std::int32_t score = RootState.rootScore;
  const int plies = MatePlies(score);
  if (plies == 0 || ply >= plies) return 0;
  const bool mating = (ply % 2 == 0) == (score > 0);
  const int mateIn = (plies - ply + 1) / 2;

  // 2. The table's word on each move's child.
  Move moves[256];
  Move* const end = LegalCandidates(*node, moves);
  Move chosen = 0;
  std::int32_t best = mating ? -MateFoundScore : ScoreMax + 1;
  for (const Move* m = moves; m != end; ++m) {
    MakeMove(*node, node[1], *m);
    if (IsMoverInCheck(node[1])) continue;
    if (mating && InCheckRecord(node[1]) && !HasLegalMove(node + 1)) return *m;
    const HashProbeResult probe = HashProbe(node[1], SearchSettings.generation);
    if (!probe.usable) continue;
    // The child is mated soonest (the lowest score) or, for the side being
    // mated, mates latest (the lowest mating score).
    if (mating ? probe.score < best : probe.score > MateFoundScore && probe.score < best) {
      best = probe.score;
      chosen = *m;
    }
  }
  if (chosen != 0 || mateIn > SolvedMateMoves) return chosen;

  // 3. Near the end, where the search left no entries: the quickest mate,
  // or a reply that holds out for all the moves left.
  for (int within = 2; mating && within <= mateIn; ++within) {
    for (const Move* m = moves; m != end; ++m) {
      MakeMove(*node, node[1], *m);
      if (!IsMoverInCheck(node[1]) && MatedWithin(node + 1, within)) return *m;
    }
  }
  for (const Move* m = moves; !mating && m != end; ++m) {
    MakeMove(*node, node[1], *m);
    if (IsMoverInCheck(node[1])) continue;
    if (chosen == 0) chosen = *m;
    if (mateIn > 1 && !MatesWithin(node + 1, mateIn - 1)) return *m;
  }
  return chosen;
}

}  // namespace dravon
