/*
 * Looks up user-visible texts by language and id and chooses a language from a locale name or an
 * option. The table and the TextId enum are generated from the same include, so an id serves
 * directly as the row index.
 */
#include "frontend/texts.h"

#include <array>

namespace dravon {

namespace {

struct TextRow {
  int stringTableId;
  std::string_view german, chinese, english;
};

// The array's size is TextId::Count, and rows follow the order of the include; nothing is
// searched.
constexpr std::array<TextRow, static_cast<int>(TextId::Count)> TextTable = {{
#define DRAVON_TEXT(name, id, german, chinese, english) {id, german, chinese, english},
#include "resources/string_table.inc"
#undef DRAVON_TEXT
}};

bool StartsWithLanguage(std::string_view name, std::string_view code) {
  // The code must be the whole name or be followed by a separator: "de_AT" and "de" match, "den"
  // does not.
  if (name.substr(0, code.size()) != code) return false;
  return name.size() == code.size() || name[code.size()] == '_' || name[code.size()] == '-' ||
         name[code.size()] == '.' || name[code.size()] == '@';
}

}  // namespace

std::string_view Text(Language language, TextId id) {
  const auto index = static_cast<std::size_t>(id);
  // Count itself and values beyond it give an empty text instead of a read past the table.
  if (index >= TextTable.size()) return {};
  const TextRow& row = TextTable[index];
  switch (language) {
    case Language::German:
      return row.german;
    case Language::Chinese:
      return row.chinese;
    case Language::English:
      break;
  }
  return row.english;
}

int StringTableId(TextId id) {
  const auto index = static_cast<std::size_t>(id);
  return index < TextTable.size() ? TextTable[index].stringTableId : 0;
}

Language LanguageForLocale(std::string_view localeName) {
  if (StartsWithLanguage(localeName, "de")) return Language::German;
  if (StartsWithLanguage(localeName, "zh")) return Language::Chinese;
  return Language::English;
}

std::optional<Language> ParseLanguage(std::string_view code) {
  if (code == "de") return Language::German;
  if (code == "zh") return Language::Chinese;
  if (code == "en") return Language::English;
  return std::nullopt;
}

}  // namespace dravon
