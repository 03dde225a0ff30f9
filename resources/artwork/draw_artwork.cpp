// Draws the dialog's picture and the window icons into PNG files:
//   g++ -std=c++20 -fPIC draw_artwork.cpp $(pkg-config --cflags --libs Qt6Gui) -o draw_artwork
//   QT_QPA_PLATFORM=offscreen ./draw_artwork ..
// The PNGs are committed; run this only to change the artwork.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// A board corner under a speedometer needle: chess, measured.
QImage Draw(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = std::min(width, height);
  const QRectF frame((width - s) / 2, (height - s) / 2, s, s);

  QPainterPath rounded;
  rounded.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), s * 0.16, s * 0.16);
  p.fillPath(rounded, QColor(0x1E, 0x3A, 0x5F));
  p.setClipPath(rounded);
  const double cell = s / 4;
  for (int file = 0; file < 4; ++file)
    for (int rank = 0; rank < 2; ++rank)
      if ((file + rank) % 2 == 0)
        p.fillRect(QRectF(frame.left() + file * cell, frame.bottom() - (rank + 1) * cell, cell, cell),
                   QColor(0xE8, 0xD9, 0xB5));
      else
        p.fillRect(QRectF(frame.left() + file * cell, frame.bottom() - (rank + 1) * cell, cell, cell),
                   QColor(0x8B, 0x5A, 0x2B));
  p.setClipping(false);

  const QPointF centre(frame.center().x(), frame.top() + s * 0.56);
  const double radius = s * 0.38;
  QPen arc(QColor(0xF5, 0xA6, 0x23), std::max(1.5, s * 0.08), Qt::SolidLine, Qt::RoundCap);
  p.setPen(arc);
  p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 20 * 16, 140 * 16);

  const double angle = 50.0 * M_PI / 180.0;
  const QPointF tip(centre.x() + radius * 0.95 * std::cos(angle),
                    centre.y() - radius * 0.95 * std::sin(angle));
  p.setPen(QPen(Qt::white, std::max(1.2, s * 0.06), Qt::SolidLine, Qt::RoundCap));
  p.drawLine(centre, tip);
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  p.drawEllipse(centre, s * 0.07, s * 0.07);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  Draw(90, 91).save(dir + "/picture.png");
  for (int size : {16, 32, 48}) Draw(size, size).save(dir + QStringLiteral("/icon%1.png").arg(size));
  return 0;
}
