// The five staged move generators. Each appends pseudo-legal Move words to a
// list starting at `list` (the parent record's moveListEnd in the search) and
// returns the new end; the caller stores it into the record's moveListEnd.
// Moves that leave the mover's king attacked are rejected after the move
// (IsMoverInCheck) or before it (IsLegalMove).
//
// Every move carries its ordering byte (byte 3): captures by victim and
// attacker, losing captures 0xC0, queen promotions 0xFA (0xF8 as a capture-
// phase push), killers 0xE0 / 0xDF, other quiet moves History[to][from] / 2,
// under-promotions 0, 0, 1. The hash move is left out (except under-promotions
// and the capture phase's promotion pushes). No generator checks for the end
// of the buffer: the thread's buffer holds a full list for every ply.
#pragma once

#include "engine/board/position.h"

namespace dravon {

// Node not in check, and the root: all pseudo-legal moves.
Move* GenAll(const PlyRecord& r, Move* list);
// Quiescence: captures, queen promotion pushes, en passant.
Move* GenCaptures(const PlyRecord& r, Move* list);
// Side to move in check: captures of the checker, blocks, king moves.
Move* GenEvasions(const PlyRecord& r, Move* list);
// Quiescence: non-captures that give check, directly or by discovery.
Move* GenQuietChecks(const PlyRecord& r, Move* list);
// Quiescence: quiet pawn pushes to the seventh rank (the second for black).
Move* GenPawnPushesTo7th(const PlyRecord& r, Move* list);

// GenAll or GenEvasions without ordering bytes (all 0) and without the
// exchange tests: the same moves, for perft, where order does not matter.
Move* GenAllUnordered(const PlyRecord& r, Move* list);
Move* GenEvasionsUnordered(const PlyRecord& r, Move* list);

}  // namespace dravon
