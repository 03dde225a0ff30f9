#include "frontend/dialog/fitted_text.h"

#include <QFontMetrics>
#include <algorithm>

namespace dravon {

namespace {
constexpr double SmallestPointSize = 7.0;
constexpr double PointStep = 0.5;
}  // namespace

void SetFittedText(QLabel* label, const QString& text) {
  QFont font = label->window() ? label->window()->font() : label->font();
  // A left-aligned label indents its text on the left only.
  const int room = label->contentsRect().width() - std::max(label->indent(), 0);
  while (QFontMetrics(font).horizontalAdvance(text) > room && font.pointSizeF() > SmallestPointSize)
    font.setPointSizeF(font.pointSizeF() - PointStep);
  label->setFont(font);
  label->setText(text);
}

}  // namespace dravon
