// The dialog's picture and the window icon, drawn for this program
// (resources/artwork/draw_artwork.cpp) and compiled in as Qt resources.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace dravon {

QIcon DravonIcon();       // 16, 32 and 48 pixels
QPixmap DravonPicture();  // 90 x 91 pixels

}  // namespace dravon
