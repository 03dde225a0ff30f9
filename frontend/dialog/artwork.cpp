#include "frontend/dialog/artwork.h"

// A static library's resources must be registered by hand.
static void InitArtwork() { Q_INIT_RESOURCE(dravon); }

namespace dravon {

QIcon DravonIcon() {
  InitArtwork();
  QIcon icon;
  for (int size : {16, 32, 48})
    icon.addFile(QStringLiteral(":/dravon/icon%1.png").arg(size), QSize(size, size));
  return icon;
}

QPixmap DravonPicture() {
  InitArtwork();
  return QPixmap(QStringLiteral(":/dravon/picture.png"));
}

}  // namespace dravon
