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

}  // namespace dravon
