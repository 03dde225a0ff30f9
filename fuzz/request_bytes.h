// How the request harness reads its input bytes into an EngineRequest, apart
// from the harness so that a unit test can pin the layout.
//
// Input layout (missing bytes read as zero): 64 board bytes; useStartPosition,
// blackToMove, epFile, castling; moveCount, lineCount, threadCount, mode,
// depth, ponder (16-bit each); timeLeft, increment, reserveTime (32-bit each);
// movesToGo, reserveMoves (16-bit each); then the moves, four bytes each
// (from, to, kind, promotion). Wider numbers are little-endian, decoded by
// shifts: a saved input means the same request on every machine.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/interface/engine.h"

namespace dravon::fuzz {

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() {
    const std::uint8_t b = at_ < size_ ? data_[at_] : std::uint8_t{0};
    ++at_;
    return b;
  }
  void Read(std::uint8_t* out, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) out[i] = Byte();
  }
  // The next sizeof(T) bytes, lowest first.
  template <typename T>
  T Next() {
    static_assert(std::is_integral_v<T>);
    std::make_unsigned_t<T> bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
      bits = static_cast<std::make_unsigned_t<T>>(bits | std::make_unsigned_t<T>{Byte()} << (8 * i));
    return static_cast<T>(bits);
  }
  std::size_t Left() const { return at_ < size_ ? size_ - at_ : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The request the bytes describe, with the two limits that keep a run short:
// iterations beyond `maxDepth` are cut to depth % (maxDepth + 1), and at most
// two threads (more only add start-up time).
inline void FillRequest(ByteReader& in, EngineRequest& request, int maxDepth) {
  in.Read(request.board, sizeof request.board);
  request.useStartPosition = in.Next<std::uint8_t>();
  request.blackToMove = in.Next<std::uint8_t>();
  request.epFile = in.Next<std::uint8_t>();
  request.castling = in.Next<std::uint8_t>();
  request.moveCount = in.Next<std::int16_t>();
  request.lineCount = in.Next<std::int16_t>();
  request.threadCount = static_cast<std::int16_t>(in.Next<std::uint16_t>() % 3);
  request.mode = in.Next<std::int16_t>();
  const std::int16_t depth = in.Next<std::int16_t>();
  request.depth = depth > maxDepth ? static_cast<std::int16_t>(depth % (maxDepth + 1)) : depth;
  request.ponder = in.Next<std::int16_t>();
  request.timeLeft = in.Next<std::int32_t>();
  request.increment = in.Next<std::int32_t>();
  request.reserveTime = in.Next<std::int32_t>();
  request.movesToGo = in.Next<std::int16_t>();
  request.reserveMoves = in.Next<std::int16_t>();
  const std::size_t moves = std::min<std::size_t>(in.Left() / sizeof(InterfaceMove), RequestMoveCapacity);
  for (std::size_t i = 0; i < moves; ++i) {
    InterfaceMove& m = request.moves[i];
    m.from = in.Byte();
    m.to = in.Byte();
    m.kind = in.Byte();
    m.promotion = in.Byte();
  }
}

}  // namespace dravon::fuzz
