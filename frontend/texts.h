// The user-visible texts in three language sets. German and Chinese are the
// program's own sets; English serves every other user-interface language.
// The table itself lives in resources/string_table.inc.
#pragma once

#include <optional>
#include <string_view>

namespace dravon {

enum class Language { German, Chinese, English };

enum class TextId {
#define DRAVON_TEXT(name, id, german, chinese, english) name,
#include "resources/string_table.inc"
#undef DRAVON_TEXT
  Count
};

// UTF-8, never null.
std::string_view Text(Language language, TextId id);

// The string-table id of a text (101 ... 140), 0 for template texts.
int StringTableId(TextId id);

// German for "de", "de_DE.UTF-8", "de-AT" ...; Chinese for "zh..."; else English.
Language LanguageForLocale(std::string_view localeName);

// The --lang option: exactly "de", "zh" or "en".
std::optional<Language> ParseLanguage(std::string_view code);

}  // namespace dravon
