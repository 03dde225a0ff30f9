/*
 * Turns FEN text into a position record, and a ply record back into text. Reading splits the text
 * at blanks, places and counts the men, then takes side, castling rights, en-passant square and
 * counters, and returns at the first fault. The later steps rely on the earlier ones: the check
 * test needs exactly one king a side and a known side to move. These tests work on the bare board
 * array, without the sets a ply record carries. Squares run up the files, so a1 is 0, a8 is 7, e1
 * is 32 and h8 is 63.
 */
#include "engine/board/fen.h"

#include <charconv>
#include <vector>

#include "engine/board/notation.h"
#include "engine/board/tables.h"

namespace dravon {

const char* const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

namespace {

// A letter's index is its man code: P is 2, p is 3 and k is 13, white even and black odd. The dots
// only fill the two codes below the men.
constexpr std::string_view PieceLetters = "..PpNnBbRrQqKk";

// The search starts at index 2, so a '.' in the text gives -1 rather than code 0.
int PieceFromLetter(char c) {
  const auto at = PieceLetters.find(c, 2);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// The fields are views into `text`, which must outlive them. A run of blanks counts as one
// separator, so no field is empty.
std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    // Trailing blanks leave i equal to start, and nothing is added.
    if (i > start) fields.push_back(text.substr(start, i - start));
  }
  return fields;
}

// The whole field must be the number: "12x" stops short of the end, "-1" parses but fails the
// range test, and an overflow sets ec.
bool ParseNumber(std::string_view text, int limit, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= 0 && value <= limit;
}

// Whether a man of colour `by` attacks `target`, walking the lines on the board itself.
bool Attacked(const std::uint8_t* board, Square target, int by) {
  for (Bitboard b = PawnAttackers[by][target]; b;)
    if (board[PopLowest(b)] == WhitePawn + by) return true;
  for (Bitboard b = KnightAttacks[target]; b;)
    if (board[PopLowest(b)] == WhiteKnight + by) return true;
  for (Bitboard b = KingAttacks[target]; b;)
    if (board[PopLowest(b)] == WhiteKing + by) return true;
  // Directions 0 to 3 are the rook's, 4 to 7 the bishop's. The edge test comes before each step,
  // so t stays on the board, and the first man met ends the line whether it attacks or not.
  for (int d = 0; d < 8; ++d) {
    const int slider = d < 4 ? WhiteRook + by : WhiteBishop + by;
    for (Square t = target; (EdgeFlags[t] & DirEdgeMask[d]) == 0;) {
      t += StepDir[d];
      if (board[t] == Empty) continue;
      if (board[t] == slider || board[t] == WhiteQueen + by) return true;
      break;
    }
  }
  return false;
}

// Returns an empty string on success, otherwise the fault. `file` counts the squares filled so
// far: "4P3" takes it to 4, 5 and then 8, the only value a finished rank may have.
std::string ReadBoard(std::string_view field, std::uint8_t* board) {
  int rank = 7;
  int file = 0;
  for (const char c : field) {
    if (c == '/') {
      if (file != 8) return "rank " + std::to_string(rank + 1) + " does not have 8 squares";
      if (--rank < 0) return "more than 8 ranks in the board field";
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
      if (file > 8) return "rank " + std::to_string(rank + 1) + " has more than 8 squares";
    } else {
      const int code = PieceFromLetter(c);
      if (code < 0) {
        return "bad piece letter " + QuotedText(std::string_view(&c, 1)) + " in the board field";
      }
      // Tested before the write, because a ninth man would land on a square of another file or
      // beyond the array.
      if (file > 7) return "rank " + std::to_string(rank + 1) + " has more than 8 squares";
      board[MakeSquare(file++, rank)] = static_cast<std::uint8_t>(code);
    }
  }
  // `rank` counts down from 7, so a field that ends after six ranks leaves it at 2, and 8 - 2
  // reports 6.
  if (rank != 0) return "the board field has " + std::to_string(8 - rank) + " ranks, not 8";
  if (file != 8) return "rank 1 does not have 8 squares";
  return {};
}

// Takes a filled board and returns the first fault, or an empty string. Pawns on the end ranks are
// refused during the scan, the totals after it.
std::string CheckMen(const std::uint8_t* board) {
  static const char* const Side[2] = {"White", "Black"};
  int kings[2] = {0, 0}, pawns[2] = {0, 0}, men[2] = {0, 0};
  for (Square s = 0; s < 64; ++s) {
    const int code = board[s];
    if (code == Empty) continue;
    ++men[ColourOf(code)];
    if (KindOf(code) == WhiteKing) ++kings[ColourOf(code)];
    if (KindOf(code) == WhitePawn) {
      ++pawns[ColourOf(code)];
      if (RankOf[s] == 0 || RankOf[s] == 7) return "pawn on " + SquareName(s) + " (rank 1 or 8)";
    }
  }
  for (int c = 0; c < 2; ++c) {
    if (kings[c] != 1)
      return std::string(Side[c]) + " has " + std::to_string(kings[c]) + " kings; exactly one is needed";
    if (pawns[c] > 8) return std::string(Side[c]) + " has more than 8 pawns";
    if (men[c] > 16) return std::string(Side[c]) + " has more than 16 men";
  }
  return {};
}

}  // namespace

std::string SquareName(Square s) {
  return {static_cast<char>('a' + FileOfSquare(s)), static_cast<char>('1' + RankOfSquare(s))};
}

Square ParseSquare(std::string_view text) {
  if (text.size() != 2 || text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') return -1;
  return MakeSquare(text[0] - 'a', text[1] - '1');
}

FenReading ReadFen(std::string_view text) {
  // The tables must be ready before CheckMen reads RankOf and Attacked reads the attack and edge
  // tables.
  InitStaticTables();
  FenReading out;
  PositionRecord& pos = out.position;
  const auto fields = SplitFields(text);
  if (fields.size() < 4 || fields.size() > 6) {
    out.error = "FEN needs 4 to 6 fields, found " + std::to_string(fields.size());
    return out;
  }
  if (out.error = ReadBoard(fields[0], pos.board); !out.error.empty()) return out;
  if (out.error = CheckMen(pos.board); !out.error.empty()) return out;

  if (fields[1] == "w" || fields[1] == "b") {
    pos.sideToMove = fields[1] == "w" ? White : Black;
  } else {
    out.error = "side to move must be 'w' or 'b', not " + QuotedText(fields[1]);
    return out;
  }

  if (fields[2] != "-") {
    for (const char c : fields[2]) {
      const std::uint8_t bit = c == 'K'   ? CastleWhiteKing
                               : c == 'Q' ? CastleWhiteQueen
                               : c == 'k' ? CastleBlackKing
                               : c == 'q' ? CastleBlackQueen
                                          : 0;
      // A repeated letter is refused as well: in "KK" the second K finds its bit already set.
      if (bit == 0 || (pos.castling & bit)) {
        out.error = "bad castling field " + QuotedText(fields[2]);
        return out;
      }
      pos.castling |= bit;
    }
  }

  if (fields[3] != "-") {
    const Square e = ParseSquare(fields[3]);
    if (e < 0) {
      out.error = "bad en-passant square " + QuotedText(fields[3]);
      return out;
    }
    // The pawn that passed over e stands just beyond it; e and the pawn's origin are empty.
    const int up = pos.sideToMove == White ? 1 : -1;
    const int passer = pos.sideToMove == White ? BlackPawn : WhitePawn;
    // With White to move and e6 (37), a black pawn must stand on e5 (36), and e6 and e7 (38) must
    // be empty. The rank test comes first and keeps both neighbours on the board.
    if (RankOf[e] != (pos.sideToMove == White ? 5 : 2) || pos.board[e - up] != passer ||
        pos.board[e] != Empty || pos.board[e + up] != Empty) {
      out.error = "en-passant square " + SquareName(e) + " cannot have been passed over by a pawn";
      return out;
    }
    pos.epSquare = static_cast<std::uint8_t>(e);
  }

  if (fields.size() > 4 && !ParseNumber(fields[4], 255, out.halfmoveClock)) {
    out.error = "halfmove clock must be a number from 0 to 255, not " + QuotedText(fields[4]);
    return out;
  }
  if (fields.size() > 5) {
    if (!ParseNumber(fields[5], 1000000, out.fullmoveNumber)) {
      out.error = "fullmove number must be a positive number, not " + QuotedText(fields[5]);
      return out;
    }
    // A move number of 0 is accepted and stored as 1.
    if (out.fullmoveNumber == 0) out.fullmoveNumber = 1;
  }

  // The side that just moved cannot have left its king attacked.
  const int mover = pos.sideToMove ^ 1;
  // The loop replaces this 0, since CheckMen has made sure that the king is there.
  Square moverKing = 0;
  for (Square s = 0; s < 64; ++s)
    if (pos.board[s] == WhiteKing + mover) moverKing = s;
  if (Attacked(pos.board, moverKing, pos.sideToMove)) {
    out.error = std::string(mover == White ? "White" : "Black") + " is not to move but is in check";
    return out;
  }

  // Rights the board contradicts are dropped, as SetPosition would drop them, but said out loud.
  std::uint8_t kept = pos.castling;
  // The squares are e1, h1 and a1, then e8, h8 and a8. A king away from home loses both rights, a
  // missing rook only the one on its side.
  if (pos.board[32] != WhiteKing) kept &= ~(CastleWhiteKing | CastleWhiteQueen);
  if (pos.board[56] != WhiteRook) kept &= ~CastleWhiteKing;
  if (pos.board[0] != WhiteRook) kept &= ~CastleWhiteQueen;
  if (pos.board[39] != BlackKing) kept &= ~(CastleBlackKing | CastleBlackQueen);
  if (pos.board[63] != BlackRook) kept &= ~CastleBlackKing;
  if (pos.board[7] != BlackRook) kept &= ~CastleBlackQueen;
  if (kept != pos.castling) {
    std::string dropped;
    for (const auto& [bit, letter] : {std::pair{CastleWhiteKing, 'K'}, std::pair{CastleWhiteQueen, 'Q'},
                                      std::pair{CastleBlackKing, 'k'}, std::pair{CastleBlackQueen, 'q'}})
      if ((pos.castling & bit) && !(kept & bit)) dropped += letter;
    out.note = "castling rights " + dropped + " cleared: king or rook not on its home square";
    pos.castling = kept;
  }
  return out;
}

std::string WriteFen(const PlyRecord& record, int fullmoveNumber) {
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int gap = 0;
    for (int file = 0; file < 8; ++file) {
      const int code = record.board[MakeSquare(file, rank)];
      // Every code outside the men's range counts as an empty square, so PieceLetters is indexed
      // only with a man's code.
      if (code < WhitePawn || code > BlackKing) {
        ++gap;
        continue;
      }
      if (gap) fen += static_cast<char>('0' + gap);
      gap = 0;
      fen += PieceLetters[code];
    }
    if (gap) fen += static_cast<char>('0' + gap);
    if (rank) fen += '/';
  }
  fen += record.sideToMove == White ? " w " : " b ";
  // An unchanged length after the four tests means no right was written, and the field becomes
  // '-'.
  const std::size_t before = fen.size();
  if (record.flags & CastleWhiteKing) fen += 'K';
  if (record.flags & CastleWhiteQueen) fen += 'Q';
  if (record.flags & CastleBlackKing) fen += 'k';
  if (record.flags & CastleBlackQueen) fen += 'q';
  if (fen.size() == before) fen += '-';
  fen += ' ';
  // The square passed over is the midpoint of the double step: e2 (33) to e4 (35) gives 34, e3.
  if (record.flags & EpPossible)
    fen += SquareName((MoveFrom(record.lastMove) + MoveTo(record.lastMove)) / 2);
  else
    fen += '-';
  fen += ' ' + std::to_string(record.halfmoveClock) + ' ' + std::to_string(fullmoveNumber);
  return fen;
}

}  // namespace dravon
