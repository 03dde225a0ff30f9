/*
 * Picks a handler by material index, runs it on a probe of the record and turns the probe's state
 * into the outcome.
 */
#include "engine/endgame/endgame.h"

namespace dravon {

EndgameOutcome EndgameTerm(PlyRecord* record, EvalScratch& scratch, std::int32_t unscaledWhite) {
  const MaterialSignature signature = record->materialSignature;
  // EndgameIndex gives 255 when the byte may have wrapped.
  const int index = EndgameIndex(signature);
  if (index >= EndgameHandlerCount) return {0, false, EndgameExit::None};
  EndgameProbe probe{record, &scratch, signature, unscaledWhite, false};
  const std::int32_t adjustment = EndgameHandlers[index](probe);
  // Read after the handler has run, since it reports its exit through the probe.
  return {probe.finished ? 0 : adjustment, probe.finished, probe.exit};
}

}  // namespace dravon
