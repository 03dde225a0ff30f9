// The material rules: for each exact piece set (pieceCounts) that needs it, the
// rule that corrects the material balance, changes a scale byte, or ends the
// evaluation. Each rule is listed once for the side it is written for and its
// colour mirror is generated, so the two can never disagree.
//
// The rules also make up the endgame handler table (endgame.h): the handler of
// an index tries the rules whose piece sets have that index and returns 0 for
// every other set, so a wrapped or shared index never reaches a rule it does
// not know. Knowledge of a further piece set (pawn endings, minor pieces or
// rooks with pawns) joins as one more row of the list in material_rules.cpp,
// or in the branch of an existing rule that returns 0 for it today.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/endgame/probe.h"

namespace dravon {

struct MaterialRule;
using MaterialRuleFn = std::int32_t (*)(EndgameProbe&, const MaterialRule&);

struct MaterialRule {
  std::uint32_t pieces = 0;  // the exact pieceCounts (high half of materialSignature)
  MaterialRuleFn apply = nullptr;
  std::int16_t penalty = 0;  // taken from the side the rule is written for
  std::int16_t bonus = 0;    // given to it
  std::uint8_t scale = 0;    // its new scale byte
};

// pieceCounts of a piece set written as letters, for example ("NB", "N") for
// knight and bishop against knight. A letter other than N, B, R, Q gives
// InvalidPieces.
constexpr std::uint32_t InvalidPieces = 0xFFFFFFFF;
constexpr std::uint32_t Pieces(std::string_view white, std::string_view black) {
  std::uint32_t counts = 0;
  for (int side = 0; side < 2; ++side) {
    for (const char c : side == 0 ? white : black) {
      const std::string_view kinds = "NBRQ";
      const std::size_t kind = kinds.find(c);
      if (kind == std::string_view::npos) return InvalidPieces;
      counts += std::uint32_t{1} << (4 * (2 * kind + side));
    }
  }
  return counts;
}

// The weighted piece sum egIndex of a piece set.
constexpr int EndgameIndexOf(std::uint32_t pieces) {
  constexpr int Weight[8] = {1, 3, 5, 7, 11, 13, 17, 19};
  int index = 0;
  for (int n = 0; n < 8; ++n) index += static_cast<int>((pieces >> (4 * n)) & 0x0F) * Weight[n];
  return index;
}

// The same set with the colours exchanged.
constexpr std::uint32_t MirroredPieces(std::uint32_t pieces) {
  return ((pieces & 0x0F0F0F0F) << 4) | ((pieces >> 4) & 0x0F0F0F0F);
}

static_assert(Pieces("NB", "N") == 0x00000111 && EndgameIndexOf(Pieces("NB", "N")) == 9);
static_assert(MirroredPieces(Pieces("Q", "RR")) == Pieces("RR", "Q"));

}  // namespace dravon
