/*
 * Lays out a fixed-size box entirely in its constructor: the font is chosen first, the dialog
 * units are measured from it, and the icon, three text lines and OK button are placed in those
 * units. All children belong to the box, which deletes them.
 */
#include "frontend/dialog/about_box.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "frontend/dialog/artwork.h"
#include "frontend/dialog/dialog_units.h"
#include "frontend/dialog/fitted_text.h"
#include "frontend/dialog/qt_text.h"

namespace dravon {

namespace {
constexpr int AboutWidthUnits = 235;
constexpr int AboutHeightUnits = 60;
}  // namespace

AboutBox::AboutBox(Language language, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("aboutBox"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QtText(language, TextId::AboutCaption));
  // Must come before the units and the fixed size, which are both derived from font().
  setFont(FontFittingRoom(DialogFont(language), AboutWidthUnits, AboutHeightUnits, ScreenRoomForWindow()));
  const DialogUnits units(font());
  setFixedSize(units.Size(AboutWidthUnits, AboutHeightUnits));

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("aboutIcon"));
  icon->setGeometry(units.Rect(11, 17, 20, 20));
  icon->setPixmap(DravonIcon().pixmap(32, 32));
  icon->setAlignment(Qt::AlignCenter);

  auto addLine = [&](const char* name, TextId id, QRect rect) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(rect);
    // Needs the geometry set above, since the fitting reads the label's width.
    SetFittedText(label, QtText(language, id));
    return label;
  };
  addLine("aboutVersion", TextId::AboutVersion, units.Rect(40, 10, 119, 8));
  addLine("aboutNotice", TextId::AboutNotice, units.Rect(40, 25, 139, 8));
  // The wider Chinese line ends at 194, past the button's left edge at 178, but starts at 40 down,
  // below the button's bottom at 21.
  addLine("aboutCredits", TextId::AboutCredits,
          units.Rect(40, 40, language == Language::Chinese ? 154 : 139, 8));

  auto* ok = new QPushButton(QtText(language, TextId::AboutOk), this);
  ok->setObjectName(QStringLiteral("aboutOk"));
  ok->setGeometry(units.Rect(178, 7, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace dravon
