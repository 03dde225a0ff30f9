#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/request_bytes.h"

namespace dravon::fuzz {
namespace {

// A saved input of the request harness means the same request on every
// machine: its numbers are little-endian whatever the machine's byte order.
TEST(FuzzRequestBytes, NumbersAreLittleEndianOnEveryMachine) {
  std::vector<std::uint8_t> bytes(64, 0);
  bytes[4] = 5;  // a white king on a5's slot, say: board bytes go straight through
  for (std::uint8_t b : {0, 1, 3, 0x0F}) bytes.push_back(b);  // start, side, ep file, castling
  for (std::uint8_t b : {0x02, 0x00, 0x01, 0x00, 0x05, 0x00, 0x02, 0x00, 0x07, 0x00, 0xFE, 0xFF})
    bytes.push_back(b);  // moveCount 2, lineCount 1, threadCount 5 % 3, mode 2, depth 7, ponder -2
  for (std::uint8_t b : {0x04, 0x03, 0x02, 0x01, 0x3C, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF})
    bytes.push_back(b);  // timeLeft 0x01020304, increment 60, reserveTime -1
  for (std::uint8_t b : {0x28, 0x00, 0x00, 0x80}) bytes.push_back(b);  // movesToGo 40, reserveMoves -32768
  for (std::uint8_t b : {12, 28, 0x10, 0, 52, 36, 0, 0, 9}) bytes.push_back(b);  // two moves, one byte over

  auto request = std::make_unique<EngineRequest>();
  ByteReader in(bytes.data(), bytes.size());
  FillRequest(in, *request, 3);
  EXPECT_EQ(request->board[4], 5);
  EXPECT_EQ(request->useStartPosition, 0);
  EXPECT_EQ(request->blackToMove, 1);
  EXPECT_EQ(request->epFile, 3);
  EXPECT_EQ(request->castling, 0x0F);
  EXPECT_EQ(request->moveCount, 2);
  EXPECT_EQ(request->lineCount, 1);
  EXPECT_EQ(request->threadCount, 2);
  EXPECT_EQ(request->mode, 2);
  EXPECT_EQ(request->depth, 7 % 4);
  EXPECT_EQ(request->ponder, -2);
  EXPECT_EQ(request->timeLeft, 0x01020304);
  EXPECT_EQ(request->increment, 60);
  EXPECT_EQ(request->reserveTime, -1);
  EXPECT_EQ(request->movesToGo, 40);
  EXPECT_EQ(request->reserveMoves, -32768);
  EXPECT_EQ(request->moves[0].from, 12);
  EXPECT_EQ(request->moves[0].to, 28);
  EXPECT_EQ(request->moves[0].kind, 0x10);
  EXPECT_EQ(request->moves[1].from, 52);
  EXPECT_EQ(request->moves[1].to, 36);
  EXPECT_EQ(request->moves[2].from, 0) << "a partial move is not read";
}

// Input that ends early reads as zeros from there on.
TEST(FuzzRequestBytes, MissingBytesReadAsZero) {
  const std::uint8_t bytes[] = {1, 2, 3};
  ByteReader in(bytes, sizeof bytes);
  EXPECT_EQ(in.Next<std::uint16_t>(), 0x0201);
  EXPECT_EQ(in.Next<std::int32_t>(), 3);
  EXPECT_EQ(in.Left(), 0u);
  EXPECT_EQ(in.Next<std::int16_t>(), 0);
}

}  // namespace
}  // namespace dravon::fuzz
