#include "frontend/dialog/dialog_units.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace dravon {

namespace {

constexpr double SmallestDialogPointSize = 6.0;
constexpr double DialogPointStep = 0.5;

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

QFont FontFittingRoom(QFont font, int width, int height, QSize room) {
  if (room.isEmpty()) return font;
  auto fits = [&](const QFont& candidate) {
    const QSize size = DialogUnits(candidate).Size(width, height);
    return size.width() <= room.width() && size.height() <= room.height();
  };
  while (!fits(font) && font.pointSizeF() - DialogPointStep >= SmallestDialogPointSize)
    font.setPointSizeF(font.pointSizeF() - DialogPointStep);
  return font;
}

QSize ScreenRoomForWindow() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return QSize();
  QSize room = screen->availableGeometry().size();
  // A title bar and two borders; the style's own title bar is a fair guess
  // for the window manager's, and errs on the large side at high scales,
  // where the manager's decorations stay at their unscaled size.
  const QStyle* style = QApplication::style();
  const int titleBar = style ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 24;
  const int border = style ? std::max(style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth), 1) : 4;
  room -= QSize(2 * border, titleBar + 2 * border);
  return room.isValid() ? room : QSize();
}

}  // namespace dravon
