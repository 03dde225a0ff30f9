// A cheap static exchange test: counts attackers and defenders of the target
// square without making moves. Used to push captures of a cheaper man that
// look losing behind the killers.
#pragma once

#include "engine/board/position.h"

namespace dravon {

enum ExchangeResult : int { ExchangeNotLosing = 0, ExchangeLosing = 1 };

// Whether moving the man on from(m) to to(m) loses material for the side to move.
ExchangeResult ExchangeTest(const PlyRecord& r, Move m);

}  // namespace dravon
