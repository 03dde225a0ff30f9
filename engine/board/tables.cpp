// The computed static tables, built once from the fixed geometry data.
#include "engine/board/tables.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/board/position.h"

namespace dravon {

Bitboard SquareBit[64];
Bitboard KnightAttacks[64];
Bitboard KingAttacks[64];
Bitboard BishopRays[64];
Bitboard RookRays[64];
Bitboard PawnAttackers[2][64];
Bitboard Between[64][64];
Bitboard Ray[8][64];
Bitboard PassedMask[2][64];
Bitboard AdjacentSpan[2][64];

std::uint8_t Relation[64][64];
std::uint8_t DirectionTo[64][64];
std::uint8_t KingDistance[64][64];

std::uint32_t PromoMaterialDeltaLow[14];
std::uint32_t PromoMaterialDeltaHigh[14];

std::int32_t PieceSquareTable[14][64];

namespace {

bool StepExists(Square s, int d) { return (EdgeFlags[s] & DirEdgeMask[d]) == 0; }

// Relation bits that depend only on the file and rank differences.
std::uint8_t DifferenceRelation(int df, int dr) {
  const int adf = std::abs(df);
  const int adr = std::abs(dr);
  std::uint8_t rel = 0;
  if (adf == adr && adf > 0) rel |= RelDiagonal;
  if ((df == 0) != (dr == 0)) rel |= RelOrthogonal;
  if ((adf == 1 && adr == 2) || (adf == 2 && adr == 1)) rel |= RelKnight;
  if (adf <= 1 && adr <= 1 && (adf | adr) != 0) rel |= RelAdjacent;
  if (dr == 1 && adf <= 1) rel |= RelWhitePawnStep;
  if (dr == -1 && adf <= 1) rel |= RelBlackPawnStep;
  return rel;
}

void BuildTables() {
  // 1.-2. Start from clean tables; single squares.
  std::memset(Between, 0, sizeof(Between));
  std::memset(Ray, 0, sizeof(Ray));
  for (Square s = 0; s < 64; ++s) {
    SquareBit[s] = Bitboard{1} << s;
    KnightAttacks[s] = KingAttacks[s] = BishopRays[s] = RookRays[s] = 0;
    PawnAttackers[0][s] = PawnAttackers[1][s] = 0;
    PassedMask[0][s] = PassedMask[1][s] = 0;
    AdjacentSpan[0][s] = AdjacentSpan[1][s] = 0;
  }

  for (Square s = 0; s < 64; ++s) {
    // 3.-4. Knight and king steps.
    for (int k = 7; k >= 0; --k)
      if ((EdgeFlags[s] & KnightEdgeMask[k]) == 0) KnightAttacks[s] |= SquareBit[s + KnightStep[k]];
    for (int d = 7; d >= 0; --d)
      if (StepExists(s, d)) KingAttacks[s] |= SquareBit[s + StepDir[d]];

    // 5. and 8. Rays, per direction and combined; 7. Between along the way.
    for (int d = 0; d < 8; ++d) {
      Bitboard passed = 0;
      for (Square t = s; StepExists(t, d);) {
        t += StepDir[d];
        Between[t][s] = passed;
        passed |= SquareBit[t];
      }
      Ray[d][s] = passed;
      (d < 4 ? RookRays : BishopRays)[s] |= passed;
    }

    // 6. Pawn attackers, by the square attacked.
    if ((EdgeFlags[s] & 0x0A) == 0) PawnAttackers[White][s] |= SquareBit[s - 9];
    if ((EdgeFlags[s] & 0x06) == 0) PawnAttackers[White][s] |= SquareBit[s + 7];
    if ((EdgeFlags[s] & 0x09) == 0) PawnAttackers[Black][s] |= SquareBit[s - 7];
    if ((EdgeFlags[s] & 0x05) == 0) PawnAttackers[Black][s] |= SquareBit[s + 9];

    // 9. Passed-pawn and adjacent-span masks, one file byte at a time.
    const int f = FileOf[s];
    const Bitboard above = RankAbove[s];
    const Bitboard below = RankBelow[s];
    PassedMask[White][s] |= above << (8 * f);
    PassedMask[Black][s] |= below << (8 * f);
    for (const int g : {f - 1, f + 1}) {
      if (g < 0 || g > 7) continue;
      PassedMask[White][s] |= ((above << 1) & 0xFF) << (8 * g);
      PassedMask[Black][s] |= (below >> 1) << (8 * g);
      AdjacentSpan[White][s] |= above << (8 * g);
      AdjacentSpan[Black][s] |= below << (8 * g);
    }
  }

  // 10. Relation: computed from the differences (no 15 x 15 pattern to overrun), then the specials.
  for (Square a = 0; a < 64; ++a)
    for (Square b = 0; b < 64; ++b)
      Relation[a][b] = DifferenceRelation(FileOf[b] - FileOf[a], RankOf[b] - RankOf[a]);
  for (int f = 0; f < 8; ++f) {
    Relation[MakeSquare(f, 1)][MakeSquare(f, 3)] |= RelWhiteSpecial;
    Relation[MakeSquare(f, 6)][MakeSquare(f, 4)] |= RelBlackSpecial;
  }
  Relation[32][48] |= RelWhiteSpecial;  // e1-g1
  Relation[32][16] |= RelWhiteSpecial;  // e1-c1
  Relation[39][55] |= RelBlackSpecial;  // e8-g8
  Relation[39][23] |= RelBlackSpecial;  // e8-c8

  // 11.-12. Directions and king distances.
  std::memset(DirectionTo, 0xFF, sizeof(DirectionTo));
  for (Square o = 0; o < 64; ++o) {
    for (int d = 0; d < 8; ++d)
      for (Square t = o; StepExists(t, d);) {
        t += StepDir[d];
        DirectionTo[t][o] = static_cast<std::uint8_t>(d);
      }
    for (Square t = 0; t < 64; ++t) {
      const int df = std::abs(FileOf[t] - FileOf[o]);
      const int dr = std::abs(RankOf[t] - RankOf[o]);
      KingDistance[o][t] = static_cast<std::uint8_t>(df > dr ? df : dr);
    }
  }

  // Promotion material changes: the new man's contribution minus its pawn's, field by field.
  for (int code = 0; code < 14; ++code) {
    PromoMaterialDeltaLow[code] = PromoMaterialDeltaHigh[code] = 0;
    if (code < WhiteKnight || code > BlackQueen) continue;
    const int pawn = WhitePawn + ColourOf(code);
    PromoMaterialDeltaLow[code] = FieldSub(MaterialLow[code], MaterialLow[pawn], SignatureLowTops);
    PromoMaterialDeltaHigh[code] = FieldSub(MaterialHigh[code], MaterialHigh[pawn], SignatureHighTops);
  }
}

}  // namespace

void InitStaticTables() {
  static std::once_flag once;
  std::call_once(once, BuildTables);
}

}  // namespace dravon
