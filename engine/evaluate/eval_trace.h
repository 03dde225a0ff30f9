// A readable breakdown of one evaluation, term by term, each with its value
// and the side it is counted from, so that a wrong sign shows on reading.
#pragma once

#include <string>

#include "engine/board/position.h"

namespace dravon {

// Evaluates the record as EvaluateStandalone does (the record below it is
// changed) and returns the trace text, one term per line. The pawn hash is
// neither read nor written for the breakdown.
std::string FormatEvalTrace(PlyRecord* record);

}  // namespace dravon
