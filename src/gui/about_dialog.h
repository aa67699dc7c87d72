#pragma once
// The About box: the program's name, its version and a picture.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace chanspect {

class TFormAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TFormAbout(const QString& version, QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* image_ = nullptr;
};

// Opens the About box modally and destroys it when it closes; does nothing
// while one is already open.
void ShowAboutBox(QWidget* owner, const QString& version);

}  // namespace chanspect

// The gui classes keep their bare names for the wiring code.
using chanspect::TFormAbout;
using chanspect::ShowAboutBox;
