// Texts in controls laid out in dialog units. The layout was drawn for
// narrower fonts than the sans fonts found here, so a text that would be
// clipped is drawn a little smaller instead of being cut off.
#pragma once

#include <QLabel>
#include <QString>

namespace dravon {

// Sets `text` in the window's font, or in the largest smaller size (in steps
// of half a point, down to 7 points) in which it fits the label's width.
void SetFittedText(QLabel* label, const QString& text);

}  // namespace dravon
