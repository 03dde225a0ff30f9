#include "frontend/dialog/dialog_units.h"

#include <QFontMetrics>

namespace dravon {

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int Scale(int a, int b, int c) {
  const long long product = static_cast<long long>(a) * b;
  return static_cast<int>((product >= 0 ? product + c / 2 : product - c / 2) / c);
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  // The average width is taken over the 52 Latin letters, rounded, as
  // dialog layouts have always measured it; a font's own average (which
  // counts digits and punctuation) runs wider and would clip the texts.
  const QFontMetrics metrics(font);
  const int letters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  baseWidth_ = (letters / 26 + 1) / 2;
  baseHeight_ = metrics.height();
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
  const int left = Scale(x, baseWidth_, 4);
  const int top = Scale(y, baseHeight_, 8);
  const int right = Scale(x + width, baseWidth_, 4);
  const int bottom = Scale(y + height, baseHeight_, 8);
  return QRect(left, top, right - left, bottom - top);
}

QSize DialogUnits::Size(int width, int height) const {
  return QSize(Scale(width, baseWidth_, 4), Scale(height, baseHeight_, 8));
}

}  // namespace dravon
