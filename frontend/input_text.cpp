/*
 * Keeps a bounded part of each input line in memory and passes output text on to the shared
 * escaping routine.
 */
#include "frontend/input_text.h"

#include <istream>

namespace dravon {

std::string PrintableText(std::string_view text, std::size_t maxBytes) {
  return EscapedText(text, maxBytes, false);
}

InputLine ReadInputLine(std::istream& in, std::string& line, std::size_t maxBytes) {
  line.clear();
  std::streambuf* const buffer = in.rdbuf();
  if (buffer == nullptr || !in.good()) return InputLine::End;
  bool tooLong = false;
  bool any = false;
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      // sbumpc leaves the stream's state alone, so the end is recorded here; an unterminated last
      // line still counts, and the next call returns End.
      in.setstate(std::ios::eofbit);
      if (!any) return InputLine::End;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (tooLong) continue;
    // A CR counts towards the limit: with maxBytes 4, "abcd\r\n" is TooLong.
    if (line.size() >= maxBytes) {
      tooLong = true;
      line.clear();
      line.shrink_to_fit();
      continue;
    }
    line += static_cast<char>(c);
  }
  if (tooLong) return InputLine::TooLong;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return InputLine::Read;
}

}  // namespace dravon
