// Hash keys: fixed pseudo-random values, all distinct and non-zero, made at
// compile time by splitmix64 from a fixed seed: the piece keys first (codes 2
// to 13, squares in order), then the castling and en-passant keys (the low
// halves of the next 48). Nothing stored depends on the particular values, but
// the search tree does (transposition hits, the keys' bits in a table slot), so
// the sequence never changes: a few values are pinned below.
#include "engine/board/tables.h"

namespace dravon {

namespace {

constexpr std::uint64_t KeySeed = 0x9e3779b93b381d63;

// One step: the state advances by the golden-ratio increment, the key is its mix.
constexpr std::uint64_t SplitMix64(std::uint64_t& state) {
  state += 0x9e3779b97f4a7c15;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

struct HashKeys {
  PieceKeyTable piece{};  // rows 0 and 1 stay zero
  CastleEpKeyTable castleEp{};
};

constexpr HashKeys MakeHashKeys() {
  HashKeys keys;
  std::uint64_t state = KeySeed;
  for (std::size_t code = 2; code < keys.piece.size(); ++code)
    for (std::uint64_t& key : keys.piece[code]) key = SplitMix64(state);
  for (std::uint32_t& key : keys.castleEp) key = static_cast<std::uint32_t>(SplitMix64(state));
  return keys;
}

}  // namespace

constexpr PieceKeyTable PieceKey = MakeHashKeys().piece;
constexpr CastleEpKeyTable CastleEpKey = MakeHashKeys().castleEp;

static_assert(PieceKey[0][0] == 0 && PieceKey[1][63] == 0);
static_assert(PieceKey[2][0] == 0x3F3F582BEAC3BA66 && PieceKey[2][1] == 0x641E42F5BCAA993B);
static_assert(PieceKey[7][63] == 0x327927C1BC47B006 && PieceKey[8][0] == 0xD11C25B79409689E);
static_assert(PieceKey[13][63] == 0xC2131FBCBB50C35A);
static_assert(CastleEpKey[0] == 0xE0BDBD23 && CastleEpKey[47] == 0x607C21FC);

}  // namespace dravon
