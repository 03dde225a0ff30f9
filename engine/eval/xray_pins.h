// Pins against a queen or a king, and the threats of discovery behind them:
// shared by the queen terms and the king position.
#pragma once

#include <cstdint>

#include "engine/board/position.h"

namespace dravon {

// For every enemy slider among `orthogonal` on a rank or file through
// `target`, and among `diagonal` on a diagonal through it, with exactly one
// man between: adds values[code] for that man's piece code seen from Us's
// side (own men even, enemy men odd). A man of Us's own side that could take
// the slider along that line by its own move pattern is not pinned and
// scores nothing; an enemy man always scores, as a discovery threat.
// Returns the sum from Us's side.
template <Colour Us>
int ScoreXrayPins(const PlyRecord& record, Square target, Bitboard orthogonal, Bitboard diagonal,
                  const std::int8_t (&values)[16]);

}  // namespace dravon
