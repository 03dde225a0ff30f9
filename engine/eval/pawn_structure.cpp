#include "engine/eval/pawn_structure.h"

#include <algorithm>
#include <bit>

#include "engine/board/tables.h"
#include "engine/eval/king_safety.h"
#include "engine/eval/pawn_geometry.h"
#include "engine/eval/pawn_sets.h"
#include "engine/eval/pawn_tables.h"
#include "engine/eval/score_math.h"
#include "engine/platform/assert.h"

namespace dravon {

namespace {

constexpr Bitboard Bit(Square s) { return Bitboard{1} << s; }

// King wing codes: a wing mask matches a code when they share a bit, and the
// sum of two kings' codes tells their wings apart (3 + 9: opposite wings,
// 3 + 3: both on the queen side).
constexpr int WingCodeQueenSide = 3;
constexpr int WingCodeCentre = 5;
constexpr int WingCodeKingSide = 9;
constexpr int WingCode(Square king) {
  const int file = FileOfSquare(king);
  return file <= 2 ? WingCodeQueenSide : file <= 4 ? WingCodeCentre : WingCodeKingSide;
}
constexpr KingClass KingClassOf(Square king) {
  const int file = FileOfSquare(king);
  return file <= 2 ? KingClassQueenSide : file <= 4 ? KingClassCentre : KingClassKingSide;
}

// Everything one evaluation accumulates before it is written out.
struct PawnContext {
  const PlyRecord& r;
  EvalScratch& s;
  bool endgame;
  Square king[2];
  int classRow[2];  // KingClassRow of each king
  int scale[2];     // signed changes of scaleWhiteAhead, scaleBlackAhead
  int weights[4];   // pawnColourWeights
  int adjust[8];    // pieceAdjust
  FileLanes lanes;  // White's side
};

// --- Centre formations ---

struct CentreFormation {
  std::uint8_t own[4];    // rank masks for files c-f; bit r = rank r + 1
  std::uint8_t their[4];  // 0x80: no pawn on the file, 0x01: any
  std::uint8_t ownKing;   // wing masks: 1 any, 8 files f-h
  std::uint8_t theirKing;
  std::int8_t value;
};

// clang-format off
constexpr CentreFormation CentreFormations[] = {
    {{0x10, 0x08, 0x06, 0x01}, {0x60, 0x10, 0x20, 0x01}, 1, 1, -8},  // c5 d4 e2/e3 against c6/c7 d5 e6
    {{0x04, 0x80, 0x10, 0x01}, {0x08, 0x10, 0x20, 0x01}, 1, 1,  5},  // c3, no d-pawn, e5 against c4 d5 e6
    {{0x01, 0x80, 0x10, 0x08}, {0x01, 0x10, 0x20, 0x01}, 1, 1,  5},  // no d-pawn, e5 f4 against d5 e6
    {{0x08, 0x01, 0x08, 0x30}, {0x01, 0x01, 0x10, 0x01}, 1, 8, 16},  // c4 e4 f5/f6 against e5
    {{0x01, 0x08, 0x10, 0x08}, {0x3C, 0x10, 0x20, 0x01}, 1, 8,  6},  // d4 e5 f4 against c3-c6 d5 e6
    {{0x01, 0x08, 0x10, 0x10}, {0x3C, 0x10, 0x20, 0x01}, 1, 8, 13},  // d4 e5 f5 against c3-c6 d5 e6
    {{0x01, 0x01, 0x10, 0x01}, {0x01, 0x01, 0x20, 0x40}, 1, 8,  4},  // e5 against e6 f7
};
// clang-format on

constexpr std::uint8_t ReverseBits(std::uint8_t b) {
  b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Files c-f of one colour's pawns, rank-mirrored for the mirrored view, with
// the sentinels added after the mirror: rank 1 always, rank 8 for an empty file.
template <bool Mirrored>
void FormationBytes(Bitboard pawns, std::uint8_t (&bytes)[4]) {
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t raw = FileByte(pawns, 2 + i);
    const std::uint8_t seen = Mirrored ? ReverseBits(raw) : raw;
    bytes[i] = static_cast<std::uint8_t>(seen | 0x01 | (seen == 0 ? 0x80 : 0));
  }
}

bool Matches(const CentreFormation& f, const std::uint8_t (&own)[4], const std::uint8_t (&their)[4],
             int ownWing, int theirWing) {
  for (int i = 0; i < 4; ++i)
    if ((own[i] & f.own[i]) == 0 || (their[i] & f.their[i]) == 0) return false;
  return (ownWing & f.ownKing) != 0 && (theirWing & f.theirKing) != 0;
}

// --- The file loop, one colour's part ---

template <Colour Us>
int FilePart(PawnContext& c, int file) {
  constexpr Colour Them = Opponent(Us);
  constexpr int Sign = Us == White ? 1 : -1;
  EvalScratch& s = c.s;
  const Bitboard ours = PawnsOf<Us>(c.r);
  const Bitboard theirs = PawnsOf<Them>(c.r);
  const Bitboard fileSet = FileMask(file);
  const Bitboard onFile = ours & fileSet;
  if (onFile == 0) return 0;

  const Square p = Us == White ? HighestSquare(onFile) : LowestSquare(onFile);
  const Square rp = RelativeSquare<Us>(p);
  const int rank = RelativeRank<Us>(RankOfSquare(p));
  const Square stop = p + Forward<Us>;
  const int own = c.classRow[Us];
  const int enemy = c.classRow[Them];
  // Squares on the file to the right; there is none beyond the h-file.
  const bool hasRight = file < 7;
  const Bitboard rightOfP = hasRight ? Bit(p + 8) : 0;
  const Bitboard neighbourPaths = PawnPathsOf<Us>(s) & AdjacentFilesSet(file);
  int a = 0;

  // 1. Front pawn square.
  s.pawnFiles[Us] |= 1 << file;
  c.weights[ColourWeightIndex(Us, SquareColour[p])] += PawnTables.colourWeight[rp];
  a += PawnTables.frontPawn[own][rp];

  // 2. Duo with the pawn on the right.
  if (ours & rightOfP) a += PawnTables.duo[rp];

  // 3. Tension: the front pawn attacks an enemy pawn on the file to the right.
  if (hasRight && (theirs & Bit(p + 8 + Forward<Us>))) {
    const Square target = p + 8 + Forward<Us>;
    c.scale[White] += PawnScaleStep;
    c.scale[Black] += PawnScaleStep;
    s.pawnFiles[Us] &= ~(1 << file);
    s.pawnFiles[Them] &= ~(1 << (file + 1));
    a += PawnTables.tension[rp] + EnemyKingFileWithoutPawn[enemy][file] -
         EnemyKingFileWithoutPawn[own][file + 1];
    if (PawnAttacksOf<Us>(s) & Bit(p)) {
      a += TensionDefended;
      if (PawnDoubleAttacksOf<Them>(s) & Bit(p)) a += TensionDefendedAttackedTwice;
    }
    if (PawnAttacksOf<Them>(s) & Bit(target)) a -= TensionTargetDefended;
    if (theirs & Bit(stop)) a -= TensionStopBlocked;
    if (ours & rightOfP) a += TensionWithDuo;
  }

  // 4. Doubled pawns behind the front pawn, from the front backwards.
  Square above = p;
  for (Bitboard rest = onFile & ~Bit(p); rest;) {
    const Square q = Us == White ? HighestSquare(rest) : LowestSquare(rest);
    rest &= ~Bit(q);
    const Square rq = RelativeSquare<Us>(q);
    a -= DoubledPawn;
    if ((s.pawnsUnderPawnAttack & Bit(above)) == 0) a -= DoubledPawnNotLevered;
    if (hasRight && (ours & Bit(q + 8))) a += PawnTables.duo[rq];
    if ((neighbourPaths & RankSet(RankOfSquare(q))) == 0) {
      a += PawnTables.backward[rq];
      if ((theirs & fileSet) == 0) a -= DoubledBackwardOpenFile;
      if (neighbourPaths == 0) a -= DoubledIsolated;
    }
    c.lanes.Add(FilesOf(theirs & PassedMask[Us][q]), Sign);
    above = q;
  }

  // 5. Passed pawn.
  if (s.passedPawns & Bit(p)) {
    c.scale[Us] += PawnScaleStep;
    a += PawnTables.passed[own][rp];
    if (PawnAttacksOf<Us>(s) & Bit(stop))
      a += PassedStopDefended[rank];
    else if (PawnAttacksOf<Us>(s) & Bit(p))
      a += PawnTables.passedDefended[rp];
    s.passedFiles[Us] |= 1 << file;
    const Square promotion = MakeSquare(file, RelativeRank<Us>(7));
    c.weights[ColourWeightIndex(Us, SquareColour[promotion])] += PassedPromotionColourWeight;
    if (c.endgame) {
      const Square ownKing = c.king[Us];
      const Square enemyKing = c.king[Them];
      const int m = MovesToPromote[rank];  // 1..5
      const int ownDistance = KingDistance[ownKing][promotion];
      if (ownDistance <= KingDistance[enemyKing][promotion]) a += PassedKingFirst - m;
      a += OwnKingPassedDistance[m - 1][ownDistance];
      // An enemy king level with or behind the pawn is measured to the pawn,
      // one in front of it only across the files.
      const int behind = rank - RelativeRank<Us>(RankOfSquare(enemyKing));
      const int d = behind >= 0 ? KingDistance[enemyKing][p]
                                : KingDistance[enemyKing][MakeSquare(file, RankOfSquare(enemyKing))];
      const int t = EnemyKingPassedDistance[m - 1][d] + std::max(behind, 0);
      a += t;
      if (s.passedPawns & ours & AdjacentFilesSet(file)) a += t;
    }
    return a;
  }

  // 6. Candidate: the safe advance reaches the seventh rank.
  if (SafeAdvanceOf<Us>(s) & fileSet & RelativeRankSet<Us>(6)) {
    c.scale[Us] += PawnScaleStep;
    if (ContactSquaresOf<Us>(s) & Bit(stop)) a += rank;
    if (c.endgame) {
      // Halfway to promotion, the nearer square to the pawn when two are.
      const Square halfway = MakeSquare(file, RelativeRank<Us>((rank + 7) / 2));
      a += CandidateEnemyKingFactor * KingDistance[c.king[Them]][halfway] - KingDistance[c.king[Us]][stop];
    }
  }

  // 7. Weakness: no neighbour path reaches the pawn's rank or the one behind.
  if (neighbourPaths & (RankSet(RankOfSquare(p)) | RankSet(RankOfSquare(p - Forward<Us>)))) return a;
  bool weak = true;
  const Bitboard stopBit = Bit(stop);
  if (theirs & fileSet) {
    a -= WeakOpposed;
    if (theirs & stopBit) {
      a += PawnTables.backward[rp];
    } else if (PawnAttacksOf<Them>(s) & stopBit) {
      a -= WeakStopAttacked;
      if (PawnDoubleAttacksOf<Them>(s) & stopBit) a += WeakStopAttackedTwice;
      a += PawnTables.backward[rp];
    } else {
      weak = false;
    }
  } else {
    const std::uint8_t neighbourPawnRanks =
        (file > 0 ? FileByte(ours, file - 1) : 0) | (hasRight ? FileByte(ours, file + 1) : 0);
    if (FileByte(PawnPathsOf<Us>(s), file) & neighbourPawnRanks) {
      a += PawnTables.lagging[rp];
    } else {
      a += PawnTables.isolated[rp];
      if (PawnDoubleAttacksOf<Them>(s) & stopBit) a -= IsolatedStopAttackedTwice;
    }
  }
  if (weak) {
    s.weakPawns |= Bit(p);
    s.weakFiles[Us] |= 1 << file;
    c.weights[ColourWeightIndex(Us, SquareColour[p])] -= WeakPawnColourWeight;
  }
  return a;
}

// --- Terms on whole sets, one colour ---

template <Colour Us>
int OutpostScore(const PawnContext& c) {
  constexpr Colour Them = Opponent(Us);
  const EvalScratch& s = c.s;
  const Bitboard ours = PawnsOf<Us>(c.r);
  const Bitboard defendedTheirs = PawnsOf<Them>(c.r) & PawnAttacksOf<Them>(s);
  int sum = 0;
  for (Bitboard b = OutpostSquaresOf<Us>(s); b;) {
    const Square sq = PopLowest(b);
    int v = PawnTables.outpost[c.classRow[Them]][RelativeSquare<Us>(sq)];
    if (defendedTheirs & Bit(sq - Forward<Us>)) v = FloorHalf(v);
    if ((ours & FileMask(FileOfSquare(sq))) == 0) v += OutpostFreeFile;
    sum += v;
  }
  return sum;
}

// Contact pawns outside duos on the own king's wing files.
template <Colour Us>
void WingContactTerms(PawnContext& c) {
  constexpr int Sign = Us == White ? 1 : -1;
  const Bitboard ours = PawnsOf<Us>(c.r);
  const Bitboard duos = ours & ~c.s.rammedPawns & ((ours << 8) | (ours >> 8));
  const std::uint8_t files = KingWingFiles[c.classRow[Us]] & FilesOf(ours & c.s.contactPawns & ~duos);
  c.lanes.Add(files, -WingContactPawn * Sign);
  c.lanes.Add(static_cast<std::uint8_t>(files & ~FilesOf(PawnsOf<Opponent(Us)>(c.r))),
              -WingContactPawn * Sign);
}

// Files without an own pawn, valued by both kings' classes.
template <Colour Us>
void HalfOpenFileTerms(PawnContext& c) {
  constexpr int Sign = Us == White ? 1 : -1;
  const std::uint8_t open = static_cast<std::uint8_t>(~FilesOf(PawnsOf<Us>(c.r)));
  for (int f = 0; f < 8; ++f)
    if (open & (1 << f))
      c.lanes.Add(f, Sign * (OwnKingFileWithoutPawn[c.classRow[Us]][f] +
                             EnemyKingFileWithoutPawn[c.classRow[Opponent(Us)]][f]));
}

// Endgame: pawn-file spread and the own king against loose enemy pawns.
template <Colour Us>
void EndgameSpanTerms(PawnContext& c) {
  constexpr Colour Them = Opponent(Us);
  constexpr int Sign = Us == White ? 1 : -1;
  const std::uint8_t files = c.s.pawnFiles[Us];
  const int n = std::min(std::popcount(files), SpanFileCountCap);
  const int w = FileSpan(files);
  c.adjust[KnightAdjust] -= w - SpanNeutral;
  c.scale[Us] += PawnScaleStep * (w - n);
  c.adjust[WhiteQueenAdjust] += w - SpanNeutral;
  c.adjust[BlackQueenAdjust] += w - SpanNeutral;
  const Bitboard theirs = PawnsOf<Them>(c.r);
  const Bitboard loose = theirs & ~PawnAttacksOf<Them>(c.s);
  c.lanes.Add(FilesOf(loose & KingAttacks[c.king[Us]]), EndgameKingLoosePawn * Sign);
}

int RammedPairs(PawnContext& c) {
  const Bitboard white = PawnsOf<White>(c.r);
  const Bitboard black = PawnsOf<Black>(c.r);
  const Bitboard free = ~c.s.pawnsUnderPawnAttack;
  int a2 = 0;
  for (Bitboard b = white & free & Down<White>(black & free); b;) {
    const Square w = PopLowest(b);
    const int file = FileOfSquare(w);
    a2 += PawnTables.rammedCentral[w] + RammedNearKing[c.classRow[Black]][file] -
          RammedNearKing[c.classRow[White]][file];
    c.weights[ColourWeightIndex(White, SquareColour[w])] -= RammedPawnColourWeight;
    c.weights[ColourWeightIndex(Black, SquareColour[w + 1])] -= RammedPawnColourWeight;
    if (c.s.contactPawns & Bit(w)) a2 -= RammedContactPawn;
    if (c.s.contactPawns & Bit(w + 1)) a2 += RammedContactPawn;
  }
  return a2;
}

}  // namespace

void SetKingClasses(const PlyRecord& r, EvalScratch& s) {
  const bool endgame = (r.flags & EndgamePhase) != 0;
  for (int colour = 0; colour < 2; ++colour)
    s.kingClass[colour] = endgame ? KingClassEndgame : KingClassOf(r.kingSquare[colour] & 63);
}

int CentreFormationScore(const PlyRecord& r) {
  // The position as it stands, and colour-mirrored: Black's pawns seen from
  // Black's side in White's role.
  std::uint8_t white[4], black[4], mirroredWhite[4], mirroredBlack[4];
  FormationBytes<false>(PawnsOf<White>(r), white);
  FormationBytes<false>(PawnsOf<Black>(r), black);
  FormationBytes<true>(PawnsOf<Black>(r), mirroredWhite);
  FormationBytes<true>(PawnsOf<White>(r), mirroredBlack);
  const int whiteWing = WingCode(r.kingSquare[White] & 63);
  const int blackWing = WingCode(r.kingSquare[Black] & 63);
  for (const CentreFormation& f : CentreFormations) {
    if (Matches(f, white, black, whiteWing, blackWing)) return f.value;
    if (Matches(f, mirroredWhite, mirroredBlack, blackWing, whiteWing)) return -f.value;
  }
  return 0;
}

int EndgameKingValue(Square king, Bitboard allPawns) {
  // k pulls the king towards the files the pawns stand on.
  constexpr int ShiftBySum[15] = {6, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 0};
  const std::uint8_t files = FilesOf(allPawns);
  const int k =
      files == 0 ? 3 : ShiftBySum[std::countr_zero(files) + (31 - std::countl_zero(unsigned{files}))];
  const int c = FileOfSquare(king) + k;
  const int rank = RankOfSquare(king);
  return 2 + 2 * std::min(c, 13 - c) + 2 * std::min(rank, 7 - rank);
}

std::int32_t EvaluatePawnStructure(const PlyRecord& r, EvalScratch& s, PawnHashSlot* slot, std::uint32_t key,
                                   PawnStructureTerms* terms) {
  PawnContext c{r,
                s,
                (r.flags & EndgamePhase) != 0,
                {r.kingSquare[White] & 63, r.kingSquare[Black] & 63},
                {0, 0},
                {0, 0},
                {3, 3, 3, 3},
                {},
                FileLanes{}};
  PawnStructureTerms t{};

  // 1. Per-evaluation fields start clear.
  s.pawnFiles[White] = s.pawnFiles[Black] = 0;
  s.passedFiles[White] = s.passedFiles[Black] = 0;
  s.weakFiles[White] = s.weakFiles[Black] = 0;
  s.weakPawns = 0;

  // 2. King wings and the centre: kings on opposite wings sharpen the game,
  // a lone king in the centre blunts its side's advantage.
  SetKingClasses(r, s);
  c.classRow[White] = KingClassRow(s.kingClass[White]);
  c.classRow[Black] = KingClassRow(s.kingClass[Black]);
  if (!c.endgame) {
    const int whiteWing = WingCode(c.king[White]);
    const int blackWing = WingCode(c.king[Black]);
    if (whiteWing + blackWing == WingCodeQueenSide + WingCodeKingSide) {
      c.scale[White] += PawnScaleStep;
      c.scale[Black] += PawnScaleStep;
    } else if (whiteWing + blackWing == 2 * WingCodeQueenSide) {
      c.scale[White] -= PawnScaleStep;
      c.scale[Black] -= PawnScaleStep;
    } else if (whiteWing == WingCodeCentre && blackWing != WingCodeCentre) {
      c.scale[White] -= PawnScaleStep;
      c.adjust[WhiteKingCentre] += KingInCentreAdjust;
    } else if (blackWing == WingCodeCentre && whiteWing != WingCodeCentre) {
      c.scale[Black] -= PawnScaleStep;
      c.adjust[BlackKingCentre] += KingInCentreAdjust;
    }
    t.centreFormation = CentreFormationScore(r);
  }

  // 3. Pawn sets, then outposts.
  ComputePawnAttackSets(r, s);
  ComputePawnPaths(r, s);
  ComputePawnContactSets(r, s);
  t.outposts[White] = OutpostScore<White>(c);
  t.outposts[Black] = OutpostScore<Black>(c);

  // 4.-5. File terms on the lanes.
  WingContactTerms<White>(c);
  WingContactTerms<Black>(c);
  HalfOpenFileTerms<White>(c);
  HalfOpenFileTerms<Black>(c);

  // 6. The file loop, h-file first (tension clears files to the right, which
  // must already have been entered). The per-file sum is formed in 32 bits:
  // two advanced passed pawns alone pass +127.
  int fileSum = 0;
  for (int file = 7; file >= 0; --file) {
    t.fileParts[file][White] = FilePart<White>(c, file);
    t.fileParts[file][Black] = FilePart<Black>(c, file);
    fileSum += t.fileParts[file][White] - t.fileParts[file][Black];
  }

  // 7. Rammed pairs, in 32 bits like the file sums.
  t.rammedPairs = RammedPairs(c);

  // 8. Weak pawns spread over the board.
  t.weakFileSpan[White] = WeakFileSpanPenalty[FileSpan(s.weakFiles[White])];
  t.weakFileSpan[Black] = WeakFileSpanPenalty[FileSpan(s.weakFiles[Black])];

  if (!c.endgame) {
    // 9. The king shelters, cached with the pawns. A centre where the pawns
    // have not met leaves more to play for.
    t.kingShelter[White] = KingShelter<White>(r, s);
    t.kingShelter[Black] = KingShelter<Black>(r, s);
    const int unopposed =
        std::popcount(static_cast<unsigned>((s.pawnFiles[White] ^ s.pawnFiles[Black]) & 0x3C));
    c.scale[White] += UnopposedCentreFileScale * unopposed - UnopposedCentreScaleBase;
    c.scale[Black] += UnopposedCentreFileScale * unopposed - UnopposedCentreScaleBase;
  } else {
    // 10. Endgame: spread passers, pawn spans and the kings' activity.
    t.passedFileSpan[White] = PassedFileSpanBonus[FileSpan(s.passedFiles[White])];
    t.passedFileSpan[Black] = PassedFileSpanBonus[FileSpan(s.passedFiles[Black])];
    EndgameSpanTerms<White>(c);
    EndgameSpanTerms<Black>(c);
    const Bitboard allPawns = PawnsOf<White>(r) | PawnsOf<Black>(r);
    t.endgameKing[White] = EndgameKingValue(c.king[White], allPawns);
    t.endgameKing[Black] = EndgameKingValue(c.king[Black], allPawns);
  }

  // 11. Total, held to what the entry's 16-bit score can carry. The shelter
  // difference is taken in full, not as a sign-extended byte: two sheltered
  // kings far apart in value must not wrap into the opposite verdict.
  t.lanes = c.lanes;
  const int sum = t.centreFormation + t.outposts[White] - t.outposts[Black] + fileSum + t.rammedPairs +
                  t.weakFileSpan[White] - t.weakFileSpan[Black] + t.passedFileSpan[White] -
                  t.passedFileSpan[Black] + t.endgameKing[White] - t.endgameKing[Black] +
                  t.kingShelter[White] - t.kingShelter[Black] + c.lanes.Sum();
  t.sum = std::clamp(sum, -4096, 4095);
  const std::int32_t score = 8 * t.sum;

  for (int i = 0; i < 4; ++i) {
    DRAVON_ASSERT_MSG(c.weights[i] >= -128 && c.weights[i] <= 127, "a colour weight fits its byte");
    s.pawnColourWeights[i] = static_cast<std::int8_t>(c.weights[i]);
  }
  for (int i = 0; i < 8; ++i) {
    DRAVON_ASSERT_MSG(c.adjust[i] >= -128 && c.adjust[i] <= 127, "a piece adjustment fits its byte");
    s.pieceAdjust[i] = static_cast<std::int8_t>(c.adjust[i]);
  }
  const std::int8_t change[4] = {static_cast<std::int8_t>(std::clamp(c.scale[White], -128, 127)),
                                 static_cast<std::int8_t>(std::clamp(c.scale[Black], -128, 127)), 0, 0};
  t.scaleChange[White] = change[0];
  t.scaleChange[Black] = change[1];
  ApplyScaleChange(s, change);
  if (slot != nullptr) StorePawnHash(*slot, MakePawnHashEntry(s, key, score, change));
  if (terms != nullptr) *terms = t;
  return score;
}

}  // namespace dravon
