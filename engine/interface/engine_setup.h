// What a front end sees of the engine's game set-up beside engine.h: the
// handlers told when EngineRun refuses part of a request, and the position
// the last set-up left on the engine's board.
#pragma once

#include <cstdint>

#include "engine/records/engine_records.h"

namespace dravon {

struct PlyRecord;

// Told of each request move that the set-up refuses (the move is skipped), on
// the thread that runs EngineRun. The wording and the showing of the message
// are the front end's; with no handler a refusal passes silently.
using RefusedMoveHandler = void (*)(const InterfaceMove& move);
void SetRefusedMoveHandler(RefusedMoveHandler handler);

// Request boards that no game can reach and that the engine cannot hold: its
// counters, king squares and make-move all assume a real game position.
enum class BoardFault : std::uint8_t {
  None,
  KingCount,        // not exactly one king of each colour
  PawnOnEdgeRank,   // a pawn on rank 1 or 8
  TooManyOfAKind,   // more men of one kind and colour than a 4-bit counter holds
  OpponentInCheck,  // the side not to move is in check
};

// Told when the set-up refuses the request board, like a refused move; the
// wording is the front end's. With no handler a refusal passes silently.
using RefusedBoardHandler = void (*)(BoardFault fault);
void SetRefusedBoardHandler(RefusedBoardHandler handler);

// The root record of the engine's board: the position the last EngineRun set
// up (a search leaves it as it found it), for a tool that looks at that
// position itself (dravon eval). Only while no run is busy: evaluating it
// uses the plies around it, as a search does.
PlyRecord* EngineRootPosition();

}  // namespace dravon
