/*
 * Makes arbitrary bytes fit for a message and reads lines with a size limit. Both quoting
 * functions share one escaping loop and differ in the limit, the quotes and whether a backslash is
 * doubled. The reader takes bytes straight from the stream buffer, so an overlong line is skipped
 * without being stored.
 */
#include "frontend/input_text.h"

#include <istream>

namespace dravon {

namespace {

void AppendEscaped(std::string& out, unsigned char c, bool escapeBackslash) {
  static constexpr char Hex[] = "0123456789abcdef";
  if (c == '\\' && escapeBackslash) {
    out += "\\\\";
  } else if (c >= 0x20 && c < 0x7F) {
    out += static_cast<char>(c);
  } else {
    out += "\\x";
    out += Hex[c >> 4];
    out += Hex[c & 15];
  }
}

std::string Escaped(std::string_view text, std::size_t maxBytes, bool escapeBackslash) {
  std::string out;
  // The limit counts input bytes, not output: 80 control bytes come out as 320 characters, plus
  // the dots.
  const std::size_t shown = text.size() < maxBytes ? text.size() : maxBytes;
  out.reserve(shown + 8);
  for (std::size_t i = 0; i < shown; ++i)
    AppendEscaped(out, static_cast<unsigned char>(text[i]), escapeBackslash);
  if (shown < text.size()) out += "...";
  return out;
}

}  // namespace

std::string PrintableText(std::string_view text, std::size_t maxBytes) {
  return Escaped(text, maxBytes, false);
}

std::string QuotedInput(std::string_view text) { return "'" + Escaped(text, MaxQuotedBytes, true) + "'"; }

InputLine ReadInputLine(std::istream& in, std::string& line, std::size_t maxBytes) {
  line.clear();
  std::streambuf* const buffer = in.rdbuf();
  if (buffer == nullptr || !in.good()) return InputLine::End;
  bool tooLong = false;
  bool any = false;
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      // Reading the buffer directly leaves the stream's state untouched, so the end is recorded
      // here for the next call's good() check.
      in.setstate(std::ios::eofbit);
      if (!any) return InputLine::End;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (tooLong) continue;
    // A CR still counts towards the limit here, because it is dropped only after the whole line is
    // in.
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
