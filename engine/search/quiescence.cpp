// Quiescence: captures below the horizon, and at its first level also quiet
// checks and pawn pushes to the seventh rank; the frontier futility step of
// depth-1 nodes uses the same phases with lighter filters.
#include <algorithm>

#include "engine/board/exchange.h"
#include "engine/board/movegen.h"
#include "engine/board/tables.h"
#include "engine/evaluate/evaluate.h"
#include "engine/search/move_order.h"
#include "engine/search/node.h"
#include "engine/search/transposition.h"

namespace dravon {

namespace {

// In the late endgame every capture may matter.
constexpr int DeltaPruneMinPhase = 20;

int Phase(const PlyRecord& r) { return r.materialSignature.phase(); }

// Does the man arriving on `to` attack the enemy king directly? The sight of
// the destination is taken before the move.
bool GivesDirectCheck(const PlyRecord& node, int man, Square to, Square king) {
  const Bitboard kingBit = SquareBit[king];
  switch (KindOf(man)) {
    case WhitePawn:
      return (PawnAttackers[ColourOf(man)][king] & SquareBit[to]) != 0;
    case WhiteKnight:
      return (KnightAttacks[to] & kingBit) != 0;
    case WhiteBishop:
      return (node.sight[to] & BishopRays[to] & kingBit) != 0;
    case WhiteRook:
      return (node.sight[to] & RookRays[to] & kingBit) != 0;
    case WhiteQueen:
      return (node.sight[to] & kingBit) != 0;
    default:
      return (KingAttacks[to] & kingBit) != 0;
  }
}

// Does leaving `from` open a line of our slider onto the enemy king? Walks
// from the king through `from` to the first other man.
bool MayDiscoverCheck(const PlyRecord& node, Square from, Square to, Square king) {
  const int d = DirectionTo[from][king];
  if (d == 0xFF) return false;
  for (Square s = king; (EdgeFlags[s] & DirEdgeMask[d]) == 0;) {
    s += StepDir[d];
    if (s == to) return false;
    const int man = node.board[s];
    if (man == Empty || s == from) continue;
    return ColourOf(man) == node.sideToMove && KindOf(man) >= WhiteBishop && KindOf(man) <= WhiteQueen;
  }
  return false;
}

// A capture whose best case cannot reach alpha is skipped, unless it promotes,
// takes en passant or may give check. Pruning still lets its best case raise
// the node's best score.
bool DeltaPrune(PlyRecord* node, Move move) {
  // 1.-3. Only with enough material on the board, and only when even
  // winning the victim with the lazy margin on top stays below alpha.
  if (Phase(*node) < DeltaPruneMinPhase) return false;
  const Square from = MoveFrom(move);
  const Square to = MoveTo(move);
  const std::int32_t best =
      LazyMargin(node->pliesSinceEval + 1) - node->evalScore + PieceValue[node->board[to]];
  if (best >= node->alpha) return false;

  // 4.-5. En passant and promotions.
  if (MoveTypeByte(move) >= TypeEnPassant) return false;
  const int man = node->board[from];
  if (KindOf(man) == WhitePawn && (RankOf[to] == 0 || RankOf[to] == 7)) return false;

  // 6.-7. Checks.
  const Square king = node->kingSquare[node->sideToMove ^ 1];
  if (GivesDirectCheck(*node, man, to, king) || MayDiscoverCheck(*node, from, to, king)) return false;

  // 8. Pruned: its best case still counts towards the node's best score.
  if (best > node->bestScore) node->bestScore = best;
  return true;
}

enum class Filter { None, Exchange, DeltaAndExchange, Delta };

// Generates one phase into the node's list and searches it best first.
template <Filter filter>
bool SearchPhase(PlyRecord* node, Move* (*generate)(const PlyRecord&, Move*), std::int32_t& result) {
  Move* const start = node[-1].moveListEnd;
  node->moveListEnd = generate(*node, node->moveListEnd);
  while (node->moveListEnd != start) {
    const Move move = SelectBest(start, node->moveListEnd);
    if constexpr (filter == Filter::Delta || filter == Filter::DeltaAndExchange) {
      if (DeltaPrune(node, move)) continue;
    }
    if constexpr (filter == Filter::Exchange || filter == Filter::DeltaAndExchange) {
      if (ExchangeTest(*node, move) == ExchangeLosing) continue;
    }
    if (SearchInLoop(node, move, result)) return true;
  }
  return false;
}

// Remaining depth below zero: captures only, nothing stored.
std::int32_t CaptureNode(PlyRecord* node, std::int32_t eval) {
  const PlyRecord& parent = node[-1];
  std::int32_t result;
  // 1. Stand pat is the floor.
  node->hashMove = 0;
  node->bestScore = -eval;
  node->alpha = std::max(-parent.beta, -eval);
  node->beta = -parent.alpha;
  // 2.-3. Captures worth their risk, then the exit.
  if (SearchPhase<Filter::DeltaAndExchange>(node, GenCaptures, result)) return result;
  return NodeExit(node);
}

}  // namespace

// Remaining depth zero: captures, quiet checks and seventh-rank pushes.
std::int32_t FirstQuiescenceNode(PlyRecord* node, std::int32_t eval, std::int32_t alpha, std::int32_t beta) {
  std::int32_t result;
  // 1. Stand pat.
  node->bestScore = -eval;
  node->beta = beta;
  node->alpha = alpha;
  if (-eval > node->alpha) {
    node->alpha = -eval;
    node->nodeFlags |= AlphaRaised;
  }
  // 2. The table: an entry of depth 0 or more cuts or narrows the window.
  const HashProbeResult probe = HashProbe(*node, SearchSettings.generation);
  node->hashMove = probe.move;
  if (probe.usable && probe.storedDepth >= 0 && ApplyHashBound(*node, probe.score, probe.storedFlags))
    return HashCutExit(node, probe.score);
  // 3. The hash move is searched whatever it is.
  if (SearchHashMove(node, result)) return result;
  // 4.-6. Captures, then quiet checks and pushes to the seventh that do not
  // lose the man.
  if (SearchPhase<Filter::DeltaAndExchange>(node, GenCaptures, result)) return result;
  if (SearchPhase<Filter::Exchange>(node, GenQuietChecks, result)) return result;
  if (SearchPhase<Filter::Exchange>(node, GenPawnPushesTo7th, result)) return result;
  // 7. Store, and fold into the parent.
  return NodeExit(node);
}

std::int32_t QuiescenceNode(PlyRecord* node, std::int32_t eval) {
  const PlyRecord& parent = node[-1];
  return node->remainingDepth < 0 ? CaptureNode(node, eval)
                                  : FirstQuiescenceNode(node, eval, -parent.beta, -parent.alpha);
}

bool FrontierFutility(PlyRecord* node, std::int32_t& result) {
  // 1. The node's own estimate plus the margin of its evaluation age (plus the
  // mate search's slack, which puts every alpha within reach: no cut there).
  const std::int32_t optimistic =
      -node->evalScore + LazyMargin(node->pliesSinceEval + 1) + SearchSettings.frontierSlack;
  if (optimistic >= node->alpha) return false;

  // 2. Hopeless for quiet moves: only forcing moves, none of them filtered by exchange.
  node->bestScore = std::max(node->bestScore, optimistic);
  if (!SearchPhase<Filter::Delta>(node, GenCaptures, result) &&
      !SearchPhase<Filter::None>(node, GenQuietChecks, result) &&
      !SearchPhase<Filter::None>(node, GenPawnPushesTo7th, result))
    result = NodeExit(node);
  return true;
}

}  // namespace dravon
