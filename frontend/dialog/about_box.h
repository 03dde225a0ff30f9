// The About box: program name and version, a notice and a credits line.
// It has no handlers of its own; OK, Escape and the close box end it.
#pragma once

#include <QDialog>

#include "frontend/texts.h"

class QLabel;
class QPushButton;

namespace dravon {

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(Language language, QWidget* parent = nullptr);
};

}  // namespace dravon
