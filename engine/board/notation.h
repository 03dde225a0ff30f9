// Coordinate notation of moves: "e2e4", promotions "e7e8q"; and how text
// from outside (a FEN field, a move) is quoted back in a message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/board/types.h"

namespace dravon {

std::string MoveText(Move m);

// From and to squares plus the promotion type; 0 for text that is no move.
// The promotion letter may be either case ("e7e8q", "e7e8Q"). Whether the
// move is possible is for PlayGameMove or ValidateMove to say.
Move ParseMoveText(std::string_view text);

// Bytes of outside text a message quotes; longer text is cut and marked.
constexpr std::size_t MaxQuotedBytes = 80;

// 'text' in single quotes: at most MaxQuotedBytes of it, printable ASCII kept,
// every other byte written as \xNN (and a backslash as \\), "..." appended
// when it was cut. Every message that echoes input quotes it so.
std::string QuotedText(std::string_view text);

// The same escaping without the quotes, cut at `maxBytes`; backslashes are
// doubled only when `escapeBackslash` says so.
std::string EscapedText(std::string_view text, std::size_t maxBytes, bool escapeBackslash);

}  // namespace dravon
