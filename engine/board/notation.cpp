/*
 * Converts moves to and from coordinate text and turns arbitrary bytes into printable text.
 * Parsing checks form alone, so a parsed move need not be playable in a position.
 */
#include "engine/board/notation.h"

#include "engine/board/fen.h"

namespace dravon {

std::string MoveText(Move m) {
  std::string text = SquareName(MoveFrom(m)) + SquareName(MoveTo(m));
  const std::uint32_t type = MoveType(m);
  // Needs the promotion types to be the highest, 32 apart, in the order q, r, b, n: 64 above
  // TypePromoQueen gives index 2, a bishop.
  if (type >= TypePromoQueen) text += "qrbn"[(type - TypePromoQueen) >> 5];
  return text;
}

Move ParseMoveText(std::string_view text) {
  if (text.size() != 4 && text.size() != 5) return 0;
  const Square from = ParseSquare(text.substr(0, 2));
  const Square to = ParseSquare(text.substr(2, 2));
  if (from < 0 || to < 0 || from == to) return 0;
  // Four characters leave the type at 0, so castling and en passant are not marked here.
  std::uint32_t type = 0;
  if (text.size() == 5) {
    // Some programs write the promotion piece in capitals, as in a FEN.
    switch (text[4] | 0x20) {
      case 'q':
        type = TypePromoQueen;
        break;
      case 'r':
        type = TypePromoRook;
        break;
      case 'b':
        type = TypePromoBishop;
        break;
      case 'n':
        type = TypePromoKnight;
        break;
      default:
        return 0;
    }
  }
  return EncodeMove(from, to, type);
}

std::string EscapedText(std::string_view text, std::size_t maxBytes, bool escapeBackslash) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string out;
  // The limit counts input bytes; an escaped one adds four characters to the result.
  const std::size_t shown = text.size() < maxBytes ? text.size() : maxBytes;
  out.reserve(shown + 8);
  for (std::size_t i = 0; i < shown; ++i) {
    // Unsigned, because a negative char would index outside Hex; 0xE9 becomes \xe9.
    const unsigned char c = static_cast<unsigned char>(text[i]);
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
  if (shown < text.size()) out += "...";
  return out;
}

std::string QuotedText(std::string_view text) { return "'" + EscapedText(text, MaxQuotedBytes, true) + "'"; }

}  // namespace dravon
