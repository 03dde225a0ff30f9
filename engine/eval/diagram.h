// Square tables are written as board diagrams (rank 8 first, files a to h)
// and turned file-major once at start-up.
#pragma once

#include <cstdint>

#include "engine/board/types.h"

namespace dravon {

using Diagram = std::int8_t[64];

inline void FromDiagram(const Diagram& source, std::int8_t (&table)[64]) {
  for (Square s = 0; s < 64; ++s) table[s] = source[(7 - RankOfSquare(s)) * 8 + FileOfSquare(s)];
}

}  // namespace dravon
