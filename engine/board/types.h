// Basic board vocabulary shared by every engine subsystem: squares, men,
// bitboards and the 32-bit move word.
#pragma once

#include <bit>
#include <cstdint>

namespace dravon {

using Bitboard = std::uint64_t;
using Square = int;  // 0..63, file-major: square = file * 8 + rank (a1 = 0, a2 = 1, b1 = 8)
using Move = std::uint32_t;

enum Colour : int { White = 0, Black = 1 };

constexpr int FileOfSquare(Square s) { return s >> 3; }
constexpr int RankOfSquare(Square s) { return s & 7; }
constexpr Square MakeSquare(int file, int rank) { return file * 8 + rank; }

// PieceCode: even white, odd black; kind = code & 0xE, colour = code & 1.
enum PieceCode : std::uint8_t {
  Empty = 0,
  WhitePawn = 2,
  BlackPawn = 3,
  WhiteKnight = 4,
  BlackKnight = 5,
  WhiteBishop = 6,
  BlackBishop = 7,
  WhiteRook = 8,
  BlackRook = 9,
  WhiteQueen = 10,
  BlackQueen = 11,
  WhiteKing = 12,
  BlackKing = 13,
};

// Indices into PlyRecord::men beside the piece codes.
constexpr int WhiteMen = 0;
constexpr int BlackMen = 1;
constexpr int AllMen = 14;

constexpr int ColourOf(int code) { return code & 1; }
constexpr int KindOf(int code) { return code & 0xE; }
// The piece code of colour C for a white code (WhitePawn ... WhiteKing).
template <Colour C>
constexpr int ColouredCode(int whiteCode) {
  return whiteCode + C;
}

// Move word: byte 0 from, byte 1 to, byte 2 type and search bits, byte 3 ordering.
constexpr std::uint32_t MoveTypeMask = 0xE0;
constexpr std::uint32_t TypeOrdinary = 0x00;
constexpr std::uint32_t TypeDoubleStep = 0x20;
constexpr std::uint32_t TypeCastling = 0x40;
constexpr std::uint32_t TypeEnPassant = 0x60;
constexpr std::uint32_t TypePromoQueen = 0x80;
constexpr std::uint32_t TypePromoRook = 0xA0;
constexpr std::uint32_t TypePromoBishop = 0xC0;
constexpr std::uint32_t TypePromoKnight = 0xE0;
constexpr std::uint32_t DetachedBit = 0x01;
constexpr std::uint32_t PassedPushBit = 0x02;
constexpr std::uint32_t NullMoveBit = 0x04;

constexpr Square MoveFrom(Move m) { return static_cast<Square>(m & 0xFF); }
constexpr Square MoveTo(Move m) { return static_cast<Square>((m >> 8) & 0xFF); }
constexpr std::uint32_t MoveTypeByte(Move m) { return (m >> 16) & 0xFF; }
constexpr std::uint32_t MoveType(Move m) { return (m >> 16) & MoveTypeMask; }
constexpr std::uint32_t MoveOrder(Move m) { return m >> 24; }
constexpr std::uint32_t MoveSquares(Move m) { return m & 0xFFFF; }
// Builds a move word from its fields; MakeMove (makemove.h) plays one.
constexpr Move EncodeMove(Square from, Square to, std::uint32_t type = 0, std::uint32_t order = 0) {
  return static_cast<Move>(from) | (static_cast<Move>(to) << 8) | (type << 16) | (order << 24);
}

inline int PopCount(Bitboard b) { return std::popcount(b); }
inline Square LowestSquare(Bitboard b) { return std::countr_zero(b); }
inline Square HighestSquare(Bitboard b) { return 63 - std::countl_zero(b); }
inline Square PopLowest(Bitboard& b) {
  const Square s = std::countr_zero(b);
  b &= b - 1;
  return s;
}

}  // namespace dravon
