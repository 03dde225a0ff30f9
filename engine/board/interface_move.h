// The board's Move as reports carry it: the squares and the promotion piece,
// kind 0. The search's reports use it, and so do front ends that hand the
// engine moves they generated themselves (UCI searchmoves).
#pragma once

#include "engine/board/types.h"
#include "engine/records/engine_records.h"

namespace dravon {

InterfaceMove MoveToReport(Move move);

}  // namespace dravon
