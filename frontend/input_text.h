// Input as the command-line front ends see it: lines read with a length
// limit, and input quoted back in error messages without letting control
// bytes, broken UTF-8 or a megabyte of text through to the terminal or GUI.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "engine/board/notation.h"

namespace dravon {

// Longest input line a front end accepts (without its newline).
constexpr std::size_t MaxInputLineBytes = std::size_t{1} << 20;

// 'text' in single quotes, cut at MaxQuotedBytes and escaped: QuotedText of
// engine/board/notation.h, so the FEN reader's and the request builder's
// messages quote their input the same way.
inline std::string QuotedInput(std::string_view text) { return QuotedText(text); }

// A whole output line with control and non-ASCII bytes escaped the same way
// (backslashes stay, so text already quoted passes unchanged), cut at `maxBytes`.
std::string PrintableText(std::string_view text, std::size_t maxBytes);

enum class InputLine { Read, TooLong, End };

// Reads one line into `line` (a CR before the newline dropped). A line longer
// than `maxBytes` is read to its end and thrown away: TooLong, `line` empty.
InputLine ReadInputLine(std::istream& in, std::string& line, std::size_t maxBytes = MaxInputLineBytes);

}  // namespace dravon
