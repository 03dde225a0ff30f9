/*
 * Each exit funnels through FinishExit, which fills the record and sets the generic exit code; the
 * two draw exits adjust the depth first and overwrite that code afterwards.
 */
#include "engine/endgame/exits.h"

namespace dravon {

std::int32_t FinishExit(EndgameProbe& probe, std::int32_t whiteValue) {
  PlyRecord& r = *probe.record;
  // With White to move Black moved last, so a whiteValue of 100 is stored as -100 yet still
  // returned as 100.
  const std::int32_t moverValue = r.sideToMove == White ? -whiteValue : whiteValue;
  r.materialScore = moverValue;
  r.pawnScore = moverValue;
  r.evalScore = moverValue;
  r.evalResult = moverValue;
  r.pliesSinceEval = 0;
  r.lastMove |= PassedPushBit << 16;
  probe.finished = true;
  probe.exit = EndgameExit::Finish;
  return whiteValue;
}

std::int32_t DeadDrawExit(EndgameProbe& probe) {
  probe.record->remainingDepth = -2;
  FinishExit(probe, 0);
  probe.exit = EndgameExit::DeadDraw;
  return 0;
}

std::int32_t DrawExit(EndgameProbe& probe, std::int32_t whiteValue) {
  PlyRecord& r = *probe.record;
  // Arithmetic shift: a negative depth stays negative.
  if (r.materialSignature.high != probe.record[-1].materialSignature.high) {
    // Depth 7 becomes 3, and -3 becomes -2.
    r.remainingDepth = static_cast<std::int8_t>(r.remainingDepth >> 1);
  }
  FinishExit(probe, whiteValue);
  probe.exit = EndgameExit::Draw;
  return whiteValue;
}

}  // namespace dravon
