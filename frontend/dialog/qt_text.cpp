/*
 * Picks the 10 point starting font, which FontFittingRoom may shrink.
 */
#include "frontend/dialog/qt_text.h"

#include <QStringList>

namespace dravon {

QFont DialogFont(Language language) {
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  if (language == Language::Chinese) {
    QStringList families;
    // Tried in order: without the CJK face, the sans font serves.
    families << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("Sans Serif");
    font.setFamilies(families);
  }
  font.setPointSize(10);
  return font;
}

}  // namespace dravon
