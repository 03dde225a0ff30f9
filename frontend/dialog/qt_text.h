// The program's texts as Qt strings, and the dialog font of each language.
#pragma once

#include <QFont>
#include <QString>

#include "frontend/texts.h"

namespace dravon {

inline QString QtText(Language language, TextId id) {
  const std::string_view text = Text(language, id);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The system's sans font at 10 point; the Chinese set asks for a CJK face.
QFont DialogFont(Language language);

}  // namespace dravon
