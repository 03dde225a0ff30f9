#include "engine/endgame/material_rules.h"

#include <array>
#include <cstddef>
#include <utility>

#include "engine/endgame/endgame.h"
#include "engine/endgame/exits.h"
#include "engine/endgame/formulas.h"
#include "engine/endgame/minor_endings.h"
#include "engine/endgame/queen_endings.h"
#include "engine/endgame/rook_endings.h"
#include "engine/endgame/pawn_endings.h"

namespace dravon {

namespace {

bool NoPawns(const EndgameProbe& p) { return p.signature.whitePawns() + p.signature.blackPawns() == 0; }

// The penalty of a rule: the side it is written for, Us, loses `penalty` and
// may be ahead only by `scale` / 128.
template <Colour Us>
std::int32_t Penalised(EndgameProbe& p, const MaterialRule& rule) {
  ScaleAhead<Us>(p) = rule.scale;
  return ForWhite<Us>(-rule.penalty);
}

// --- Kinds of rule, each written for the side Us it names first. ---

// Kings only: without pawns nobody wins. Pawn endings have their own knowledge.
// The men count confirms the bare kings, whatever the index byte says.
struct KingsOnly {
  static constexpr const char* Name = "kings and pawns";
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule&) {
    return p.signature.menCount() == 2 ? DeadDrawExit(p) : PawnEndingHandler(p);
  }
};

// One or two knights against the bare king: no mate can be forced, and with
// only the other side's pawns the knights rarely win.
struct KnightsAlone {
  static constexpr const char* Name = "knights alone";
  template <Colour Us>
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule& rule) {
    if (NoPawns(p)) return DeadDrawExit(p);
    if (PawnCount<Us>(p) > 0) return 0;
    return Penalised<Us>(p, rule);
  }
};

// A lone bishop. Against a single pawn it can hold at best, but the pawn may
// still queen, so only the bishop's side is kept from being ahead.
struct BishopAlone {
  static constexpr const char* Name = "bishop alone";
  template <Colour Us>
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule& rule) {
    if (NoPawns(p)) return DeadDrawExit(p);
    if (PawnCount<Us>(p) > 0) return 0;
    if (PawnCount<Them<Us>>(p) == 1) {
      ScaleAhead<Us>(p) = 0;
      return 0;
    }
    return Penalised<Us>(p, rule);
  }
};

// Minor pieces that cannot force mate without pawns: a draw then.
struct DrawnWithoutPawns {
  static constexpr const char* Name = "drawn without pawns";
  template <Colour Us>
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule& rule) {
    if (NoPawns(p)) return DrawExit(p);
    if (PawnCount<Us>(p) > 0) return 0;
    return Penalised<Us>(p, rule);
  }
};

// An extra piece that rarely wins when its side has no pawns.
struct ExtraPieceWithoutPawns {
  static constexpr const char* Name = "extra piece without pawns";
  template <Colour Us>
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule& rule) {
    if (PawnCount<Us>(p) > 0) return 0;
    return Penalised<Us>(p, rule);
  }
};

// Knight and bishop against knight: as above, and without any pawns the
// stronger king wants the centre and the other king the edge.
struct KnightBishopVsKnight {
  static constexpr const char* Name = "knight and bishop against knight";
  template <Colour Us>
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule& rule) {
    if (PawnCount<Us>(p) > 0) return 0;
    std::int32_t v = -rule.penalty;
    ScaleAhead<Us>(p) = rule.scale;
    if (NoPawns(p)) {
      v += EdgeTable[RelativeKing<Us, Us>(p)] - 2 * EdgeTable[RelativeKing<Us, Them<Us>>(p)];
    }
    return ForWhite<Us>(v);
  }
};

struct KnightBishopAlone {
  static constexpr const char* Name = "knight and bishop mate";
  template <Colour Us>
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule&) {
    return NoPawns(p) ? KnightBishopMate<Us>(p) : 0;
  }
};

struct RookAlone {
  static constexpr const char* Name = "rook alone";
  template <Colour Us>
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule& rule) {
    return NoPawns(p) ? RookMate<Us>(p) : ForWhite<Us>(rule.bonus);
  }
};

// The rook side gains with pawns of its own and is overrated without them.
struct RookVsKnight {
  static constexpr const char* Name = "rook against knight";
  template <Colour Us>
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule& rule) {
    return ForWhite<Us>(PawnCount<Us>(p) > 0 ? rule.bonus : -rule.penalty);
  }
};

struct RookVsBishop {
  static constexpr const char* Name = "rook against bishop";
  template <Colour Us>
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule& rule) {
    if (PawnCount<Us>(p) > 0) return ForWhite<Us>(rule.bonus);
    ScaleAhead<Us>(p) = rule.scale;
    std::int32_t v = -rule.penalty;
    if (PawnCount<Them<Us>>(p) <= 1) v += RookVsBishopCorner<Us>(p);
    return ForWhite<Us>(v);
  }
};

struct RookKnightVsRookRule {
  static constexpr const char* Name = "rook and knight against rook";
  template <Colour Us>
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule& rule) {
    if (NoPawns(p)) return RookKnightVsRook<Us>(p);
    if (PawnCount<Us>(p) > 0) return 0;
    return Penalised<Us>(p, rule);
  }
};

struct RookBishopVsRookRule {
  static constexpr const char* Name = "rook and bishop against rook";
  template <Colour Us>
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule&) {
    return PawnCount<Us>(p) > 0 ? 0 : ForWhite<Us>(RookBishopVsRook<Us>(p));
  }
};

struct QueenVsRookRule {
  static constexpr const char* Name = "queen against rook";
  template <Colour Us>
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule&) {
    return ForWhite<Us>(QueenVsRook<Us>(p));
  }
};

// A balance of pieces the material values misjudge a little, whatever the pawns.
struct Balance {
  static constexpr const char* Name = "piece balance";
  template <Colour Us>
  static std::int32_t Apply(EndgameProbe&, const MaterialRule& rule) {
    return ForWhite<Us>(rule.bonus);
  }
};

// One rook each and no pawns: a draw. With pawns, rook-ending knowledge.
struct RooksAlone {
  static constexpr const char* Name = "rook ending";
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule&) {
    return NoPawns(p) ? DrawExit(p) : RookEndingHandler(p);
  }
};

// Two rooks each: drawish, so neither side may be ahead in full.
struct RookPairs {
  static constexpr const char* Name = "two rooks each";
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule& rule) {
    p.scratch->scaleWhiteAhead = static_cast<std::uint8_t>(p.scratch->scaleWhiteAhead - rule.penalty);
    p.scratch->scaleBlackAhead = static_cast<std::uint8_t>(p.scratch->scaleBlackAhead - rule.penalty);
    return 0;
  }
};

// --- Endings that the pawns decide (minor_endings.h, rook_endings.h, queen_endings.h) ---

struct KnightWithPawns {
  static constexpr const char* Name = "knight and pawns";
  template <Colour Us>
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule& rule) {
    return PawnCount<Us>(p) > 0 ? KnightPawnsHandler<Us>(p) : KnightsAlone::Apply<Us>(p, rule);
  }
};

struct BishopWithPawns {
  static constexpr const char* Name = "bishop and pawns";
  template <Colour Us>
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule& rule) {
    return PawnCount<Us>(p) > 0 ? BishopPawnsHandler<Us>(p) : BishopAlone::Apply<Us>(p, rule);
  }
};

struct TwoBishops {
  static constexpr const char* Name = "two bishops";
  template <Colour Us>
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule&) {
    return TwoBishopsHandler<Us>(p);
  }
};

struct OneBishopEach {
  static constexpr const char* Name = "bishop against bishop";
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule&) { return BishopVsBishopHandler(p); }
};

// The queen against a single pawn of the other side; other pawns: no knowledge.
struct QueenAgainstPawn {
  static constexpr const char* Name = "queen against pawn";
  template <Colour Us>
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule&) {
    return QueenPawnHandler<Us>(p);
  }
};

struct OneQueenEach {
  static constexpr const char* Name = "queen ending";
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule&) { return QueenEndingHandler(p); }
};

struct BishopAndRookEach {
  static constexpr const char* Name = "bishop and rook each";
  static std::int32_t Apply(EndgameProbe& p, const MaterialRule&) { return BishopRookEndingHandler(p); }
};

// --- The list ---

struct RuleRow {
  std::uint32_t pieces;
  MaterialRuleFn forWhite;
  MaterialRuleFn forBlack;  // null for a set that is its own mirror
  int penalty, scale, bonus;
  const char* name;
};

// A rule written for White as listed; its mirror for Black is generated.
template <class Kind>
constexpr RuleRow Rule(std::string_view white, std::string_view black, int penalty, int scale, int bonus) {
  constexpr MaterialRuleFn forWhite = &Kind::template Apply<White>;
  constexpr MaterialRuleFn forBlack = &Kind::template Apply<Black>;
  return {Pieces(white, black), forWhite, forBlack, penalty, scale, bonus, Kind::Name};
}
template <class Kind>
constexpr RuleRow Symmetric(std::string_view white, std::string_view black, int penalty) {
  return {Pieces(white, black), &Kind::Apply, nullptr, penalty, 0, 0, Kind::Name};
}

// clang-format off
constexpr RuleRow RuleRows[] = {
    //                              white   black   penalty scale bonus
    Symmetric<KingsOnly>(           "",     "",     0),
    Rule<KnightWithPawns>(          "N",    "",     224,    16,   0),
    Rule<KnightsAlone>(             "NN",   "",     896,    16,   0),
    Rule<BishopWithPawns>(          "B",    "",     240,    16,   0),
    Rule<KnightBishopAlone>(        "NB",   "",     0,      0,    0),
    Rule<RookAlone>(                "R",    "",     0,      0,    192),
    Rule<DrawnWithoutPawns>(        "NN",   "N",    288,    16,   0),
    Rule<DrawnWithoutPawns>(        "NN",   "B",    768,    16,   0),
    Rule<KnightBishopVsKnight>(     "NB",   "N",    320,    16,   0),
    Rule<ExtraPieceWithoutPawns>(   "NB",   "B",    288,    16,   0),
    Rule<ExtraPieceWithoutPawns>(   "NNB",  "NN",   288,    16,   0),
    Rule<ExtraPieceWithoutPawns>(   "NN",   "R",    192,    32,   0),
    Rule<ExtraPieceWithoutPawns>(   "BB",   "B",    320,    16,   0),
    Rule<ExtraPieceWithoutPawns>(   "NNB",  "NB",   320,    16,   0),
    Rule<ExtraPieceWithoutPawns>(   "NBB",  "NN",   320,    32,   0),
    Rule<ExtraPieceWithoutPawns>(   "NB",   "R",    256,    32,   0),
    Rule<ExtraPieceWithoutPawns>(   "NBB",  "NB",   352,    32,   0),
    Rule<ExtraPieceWithoutPawns>(   "NNB",  "BB",   352,    16,   0),
    Rule<ExtraPieceWithoutPawns>(   "BB",   "R",    320,    32,   0),
    Rule<ExtraPieceWithoutPawns>(   "NBB",  "BB",   288,    16,   0),
    Rule<ExtraPieceWithoutPawns>(   "NNR",  "NR",   288,    32,   0),
    Rule<ExtraPieceWithoutPawns>(   "NBR",  "NR",   320,    32,   0),
    Rule<ExtraPieceWithoutPawns>(   "NNR",  "BR",   256,    32,   0),
    Rule<ExtraPieceWithoutPawns>(   "NBR",  "BR",   288,    32,   0),
    Rule<ExtraPieceWithoutPawns>(   "NQ",   "Q",    480,    16,   0),
    Rule<ExtraPieceWithoutPawns>(   "BQ",   "Q",    512,    16,   0),
    Rule<ExtraPieceWithoutPawns>(   "BBR",  "BR",   320,    32,   0),
    Rule<RookVsKnight>(             "R",    "N",    288,    0,    128),
    Rule<RookVsBishop>(             "R",    "B",    256,    16,   80),
    Symmetric<RooksAlone>(          "R",    "R",    0),
    Rule<RookKnightVsRookRule>(     "NR",   "R",    288,    16,   0),
    Rule<RookBishopVsRookRule>(     "BR",   "R",    0,      0,    0),
    Rule<QueenVsRookRule>(          "Q",    "R",    0,      0,    0),
    Rule<Balance>(                  "BB",   "NN",   0,      0,    32),
    Rule<Balance>(                  "BB",   "NB",   0,      0,    32),
    Rule<Balance>(                  "BR",   "NN",   0,      0,    80),
    Rule<Balance>(                  "NR",   "NB",   0,      0,    56),
    Rule<Balance>(                  "BR",   "NB",   0,      0,    64),
    Rule<Balance>(                  "NR",   "BB",   0,      0,    32),
    Rule<Balance>(                  "BR",   "BB",   0,      0,    64),
    Rule<Balance>(                  "RR",   "NR",   0,      0,    96),
    Rule<Balance>(                  "RR",   "Q",    0,      0,    96),
    Rule<Balance>(                  "RR",   "BR",   0,      0,    48),
    Rule<Balance>(                  "NQ",   "BQ",   0,      0,    32),
    Symmetric<RookPairs>(           "RR",   "RR",   40),
    Rule<TwoBishops>(               "BB",   "",     0,      0,    0),
    Symmetric<OneBishopEach>(       "B",    "B",    0),
    Rule<QueenAgainstPawn>(         "Q",    "",     0,      0,    0),
    Symmetric<OneQueenEach>(        "Q",    "Q",    0),
    Symmetric<BishopAndRookEach>(   "BR",   "BR",   0),
};
// clang-format on

constexpr std::size_t RuleCount() {
  std::size_t n = 0;
  for (const RuleRow& entry : RuleRows) n += entry.forBlack ? 2 : 1;
  return n;
}

constexpr std::array<MaterialRule, RuleCount()> ExpandRules() {
  std::array<MaterialRule, RuleCount()> rules{};
  std::size_t n = 0;
  for (const RuleRow& entry : RuleRows) {
    const auto penalty = static_cast<std::int16_t>(entry.penalty);
    const auto bonus = static_cast<std::int16_t>(entry.bonus);
    const auto scale = static_cast<std::uint8_t>(entry.scale);
    rules[n++] = {entry.pieces, entry.forWhite, penalty, bonus, scale};
    if (entry.forBlack) rules[n++] = {MirroredPieces(entry.pieces), entry.forBlack, penalty, bonus, scale};
  }
  return rules;
}

constexpr auto MaterialRules = ExpandRules();

constexpr bool RulesAreSound() {
  for (const RuleRow& entry : RuleRows) {
    if (entry.pieces == InvalidPieces) return false;
    if (!entry.forBlack && MirroredPieces(entry.pieces) != entry.pieces) return false;
  }
  for (std::size_t i = 0; i < MaterialRules.size(); ++i) {
    if (EndgameIndexOf(MaterialRules[i].pieces) >= EndgameHandlerCount) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (MaterialRules[j].pieces == MaterialRules[i].pieces) return false;
    }
  }
  return true;
}
static_assert(RulesAreSound(), "a piece set is misspelt, listed twice, or has no handler index");

template <int Index>
constexpr auto RulesOfIndex() {
  constexpr std::size_t count = [] {
    std::size_t n = 0;
    for (const MaterialRule& rule : MaterialRules) n += EndgameIndexOf(rule.pieces) == Index;
    return n;
  }();
  std::array<MaterialRule, count> rules{};
  std::size_t n = 0;
  for (const MaterialRule& rule : MaterialRules) {
    if (EndgameIndexOf(rule.pieces) == Index) rules[n++] = rule;
  }
  return rules;
}

// The handler of one index: the rule of the exact piece set, if any.
template <int Index>
std::int32_t IndexHandler(EndgameProbe& probe) {
  static constexpr auto rules = RulesOfIndex<Index>();
  for (const MaterialRule& rule : rules) {
    if (rule.pieces == probe.signature.high) return rule.apply(probe, rule);
  }
  return 0;
}

template <std::size_t... I>
constexpr std::array<EndgameHandler, sizeof...(I)> BuildHandlers(std::index_sequence<I...>) {
  return {&IndexHandler<static_cast<int>(I)>...};
}

}  // namespace

const char* EndgameRuleName(std::uint32_t pieceCounts) {
  for (const RuleRow& row : RuleRows) {
    if (row.pieces == pieceCounts || (row.forBlack && MirroredPieces(row.pieces) == pieceCounts)) return row.name;
  }
  return nullptr;
}

constinit const std::array<EndgameHandler, EndgameHandlerCount> EndgameHandlers =
    BuildHandlers(std::make_index_sequence<EndgameHandlerCount>{});

}  // namespace dravon
