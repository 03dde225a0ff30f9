#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

#include "frontend/score.h"
#include "frontend/texts.h"

namespace dravon {
namespace {

// The completeness test loops over this list, so a language missing from it would go unchecked.
constexpr Language AllLanguages[] = {Language::German, Language::Chinese, Language::English};

TEST(Texts, EveryTextExistsInEverySet) {
  for (Language language : AllLanguages)
    for (int id = 0; id < static_cast<int>(TextId::Count); ++id)
      EXPECT_FALSE(Text(language, static_cast<TextId>(id)).empty()) << id;
}

// Spot checks on the bytes that an encoding slip would damage first.
TEST(Texts, NonAsciiTextsAreExactUtf8) {
  EXPECT_EQ(Text(Language::German, TextId::TestRunning), "Test l\xC3\xA4uft...");
  // The literal is split because a hex escape takes in as many hex digits as follow. The e after
  // 9F, like the b after 9C below, would otherwise become part of the escape.
  EXPECT_EQ(Text(Language::German, TextId::CloseButton),
            "Schlie\xC3\x9F"
            "en");
  EXPECT_EQ(Text(Language::German, TextId::SystemMenuAbout),
            "&\xC3\x9C"
            "ber Schach Benchmark...");
  EXPECT_EQ(Text(Language::Chinese, TextId::KilonodesUnit),
            "\xE6\xAF\x8F\xE7\xA7\x92\xE5\x8D\x83\xE6\xAD\xA5");
  EXPECT_EQ(Text(Language::Chinese, TextId::HeadingInitial), "性能相对于 P3 1.0 GHz (每秒480千步)");
}

// The German set is German throughout: no Chinese button, no misspelt label,
// a capital at the start of the About caption.
TEST(Texts, GermanAboutBoxAndThreadLabel) {
  EXPECT_EQ(Text(Language::German, TextId::AboutOk), "OK");
  EXPECT_EQ(Text(Language::Chinese, TextId::AboutOk), "确定");
  EXPECT_EQ(Text(Language::German, TextId::ThreadCountLabel), "Prozessoren benutzen:");
  EXPECT_EQ(Text(Language::German, TextId::AboutCaption),
            "\xC3\x9C"
            "ber Dravon Schach Benchmark");
  EXPECT_EQ(Text(Language::English, TextId::EnterAnInteger), "Please enter an integer.");
  EXPECT_EQ(Text(Language::English, TextId::EnterAnIntegerInRange),
            "Please enter an integer between %1 and %2.");
}

TEST(Texts, StringTableIdsAreKept) {
  // These numbers are fixed by value, so adding or reordering TextId entries must not shift them.
  EXPECT_EQ(StringTableId(TextId::SystemMenuAbout), 101);
  EXPECT_EQ(StringTableId(TextId::CpusFound), 107);
  EXPECT_EQ(StringTableId(TextId::KilonodesUnit), 138);
  EXPECT_EQ(StringTableId(TextId::StopCaption), 140);
  EXPECT_EQ(StringTableId(TextId::DialogCaption), 0);
}

TEST(Texts, LanguageFollowsTheLocaleName) {
  // The language part has to match as a whole, up to an underscore, a hyphen or the end: dev is
  // not German. Names not recognised, the empty one included, fall back to English.
  const std::pair<const char*, Language> cases[] = {
      {"de_DE.UTF-8", Language::German},  {"de", Language::German},          {"de-AT", Language::German},
      {"zh_CN.UTF-8", Language::Chinese}, {"zh-Hant-TW", Language::Chinese}, {"en_US", Language::English},
      {"C", Language::English},           {"dev", Language::English},        {"", Language::English},
  };
  for (const auto& [name, language] : cases) EXPECT_EQ(LanguageForLocale(name), language) << name;
  EXPECT_EQ(ParseLanguage("zh"), Language::Chinese);
  EXPECT_EQ(ParseLanguage("en"), Language::English);
  // Unlike the locale lookup, ParseLanguage is case-sensitive and returns no value instead of a
  // fallback.
  EXPECT_FALSE(ParseLanguage("DE").has_value());
  EXPECT_FALSE(ParseLanguage("fr").has_value());
}

struct ScoreCase {
  std::uint64_t nodes;
  std::uint32_t elapsed;
  std::int64_t knps;
  const char* relative;
};

TEST(Score, WorkedFigures) {
  // In the last row 600,000,000,000 / 60,000 = 10,000,000, and divided by the reference of 480
  // this is 20833.33. The node count does not fit in 32 bits.
  const ScoreCase cases[] = {
      {30'000'000, 60'000, 500, "1.04"},
      {28'800'000, 60'000, 480, "1.00"},
      {30'000'000, 60'150, 498, "1.04"},
      {0, 60'000, 0, "0.00"},
      // Beyond 32 bits: a fast machine over a long run.
      {600'000'000'000ull, 60'000, 10'000'000, "20833.33"},
  };
  for (const ScoreCase& c : cases) {
    EXPECT_EQ(Knps(c.nodes, c.elapsed), c.knps) << c.nodes;
    EXPECT_EQ(FormatRelative(RelativeSpeed(c.nodes, c.elapsed)), c.relative) << c.nodes;
  }
  // Counting 0 as 1 ms avoids a division by zero, so 5 nodes give 5.
  EXPECT_EQ(Knps(5, 0), 5);  // elapsed 0 counts as 1 ms
}

// The relative speed is the node count over the reference's, rounded to two
// places only when shown: cases just either side of a rounding edge, where
// truncating the figure or the kilonodes first shows a different text.
TEST(Score, RelativeSpeedRoundsAtTheEdges) {
  const ScoreCase cases[] = {
      // 28950000 / 28800000 = 1.0052: "1.01", where 482 kN/s would give 1.0042.
      {28'950'000, 60'000, 482, "1.01"},
      {28'943'000, 60'000, 482, "1.00"},  // 1.00497
      {29'087'999, 60'000, 484, "1.01"},  // 1.0099999
      // 1.99999997 rounds up; truncated it would be 1.99.
      {57'599'999, 60'000, 959, "2.00"},
      {14'475'000, 30'000, 482, "1.01"},  // half the run, the same speed
      {28'799'999, 60'000, 479, "1.00"},
      {1'000, 1, 1'000, "2.08"},
      {480, 0, 480, "1.00"},  // elapsed 0 counts as 1 ms
  };
  for (const ScoreCase& c : cases) {
    EXPECT_EQ(Knps(c.nodes, c.elapsed), c.knps) << c.nodes;
    EXPECT_EQ(FormatRelative(RelativeSpeed(c.nodes, c.elapsed)), c.relative) << c.nodes;
  }
}

struct CommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(Score, FiguresIgnoreTheLocale) {
  // The locale takes ownership of the facet, so the new has no matching delete. The old global
  // locale is kept to be put back.
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  const std::string relative = FormatRelative(1.0416);
  // Restored before the check, so a failure message is not printed with the comma and later tests
  // are unaffected.
  std::locale::global(saved);
  EXPECT_EQ(relative, "1.04");
}

TEST(Score, HeadingCarriesTheReferenceSpeed) {
  EXPECT_EQ(HeadingText(Language::German), "Geschwindigkeit im Vergleich zu P3 1.0 GHz (480 Kiloknoten/s)");
  // The heading puts the number before the unit text from the same language set, which here gives
  // a word order unlike that of HeadingInitial.
  EXPECT_EQ(HeadingText(Language::Chinese), "性能相对于 P3 1.0 GHz (480 每秒千步)");
}

}  // namespace
}  // namespace dravon
