// What a front end shows when the engine refuses part of a request: the
// board (here) or a game move (RefusedMoveText in request_builder.h). Both go
// into a message box with the same caption.
#pragma once

#include <string>

#include "engine/interface/engine_setup.h"

namespace dravon {

constexpr const char* RefusalCaption = "Dravon";

// "Error: " and why the board cannot be searched.
std::string RefusedBoardText(BoardFault fault);

}  // namespace dravon
