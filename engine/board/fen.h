// FEN text in and out. The reader is strict: it accepts only positions that
// can be searched safely and names the first fault it finds. SetPosition stays
// permissive; callers that take positions from outside go through ReadFen.
#pragma once

#include <string>
#include <string_view>

#include "engine/board/position.h"

namespace dravon {

struct FenReading {
  PositionRecord position{};
  int halfmoveClock = 0;
  int fullmoveNumber = 1;
  std::string error;  // empty when the text was accepted
  std::string note;   // corrections made to an accepted text (castling rights the board contradicts)

  bool ok() const { return error.empty(); }
};

// Six fields; the last two (halfmove clock, fullmove number) may be left out.
FenReading ReadFen(std::string_view text);

// Board, side, castling rights and en-passant square of the record (the square
// only while a capture is possible, flags bit 4), then its halfmove clock and
// the given fullmove number.
std::string WriteFen(const PlyRecord& record, int fullmoveNumber = 1);

// Square names ("e4") and parsing; ParseSquare returns -1 for bad text.
std::string SquareName(Square s);
Square ParseSquare(std::string_view text);

extern const char* const StartFen;

}  // namespace dravon
