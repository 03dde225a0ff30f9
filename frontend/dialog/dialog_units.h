// Dialog units: the layout is given in units of the dialog font, a quarter
// of its average character width across and an eighth of its height down,
// so the dialog keeps its proportions with any font.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace dravon {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  DialogUnits(int baseWidth, int baseHeight) : baseWidth_(baseWidth), baseHeight_(baseHeight) {}

  // Both edges of a rectangle are converted, rounding each to the nearest pixel.
  QRect Rect(int x, int y, int width, int height) const;
  QSize Size(int width, int height) const;

 private:
  int baseWidth_;
  int baseHeight_;
};

// `font`, or the largest smaller size (in half-point steps, down to 6
// points) in which a window of `width` x `height` dialog units fits `room`.
// An empty room leaves the font as it is.
QFont FontFittingRoom(QFont font, int width, int height, QSize room);

// The room a top-level window has on the primary screen: its available area
// less an allowance for the window manager's title bar and borders, which
// are not known before the window is shown. Empty without a screen.
QSize ScreenRoomForWindow();

}  // namespace dravon
