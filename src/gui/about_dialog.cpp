/*
 * Builds the fixed-size white about box with the logo, the version, a description and an Ok
 * button, and centres it on the screen when it is shown. A left click on the logo closes it the
 * same way Ok does. ShowAboutBox runs the box modally and keeps a second one from opening while
 * one is up.
 */
#include "gui/about_dialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include "gui/app_resources.h"

namespace chanspect {

namespace {

// Set while a box is running; ShowAboutBox returns at once when it is set.
bool aboutBoxOpen = false;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                  bool wrap) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(geometry);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setWordWrap(wrap);
  return label;
}

}  // namespace

TFormAbout::TFormAbout(const QString& version, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormAbout"));
  setWindowTitle(QStringLiteral("О программе Chanspect"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(299, 145);
  setWindowIcon(PictureIcon(kWindowIconPicture));

  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(8);
  setFont(font);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);

  image_ = new QLabel(this);
  image_->setObjectName(QStringLiteral("Image1"));
  image_->setGeometry(-12, 0, 129, 145);
  image_->setAlignment(Qt::AlignCenter);
  // The logo is scaled to a square that fits the label, min(129, 145) = 129 pixels, at the
  // screen's device pixel ratio.
  const int side = qMin(image_->width(), image_->height());
  image_->setPixmap(PicturePixmap(kLogoPicture, QSize(side, side), devicePixelRatioF()));
  image_->setAccessibleName(QStringLiteral("Эмблема Chanspect"));
  // Clicks on the logo reach eventFilter.
  image_->installEventFilter(this);

  MakeLabel(this, "Label1", QStringLiteral("Chanspect, версия: ") + version, QRect(106, 5, 191, 16),
            false);
  MakeLabel(this, "Label5", QStringLiteral("Паспорт канала SCADA-проекта: просмотр и правка"),
            QRect(109, 25, 184, 36), true);
  MakeLabel(this, "Label3", QStringLiteral("© Команда Chanspect"), QRect(111, 65, 174, 39),
            true);

  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  ok->setObjectName(QStringLiteral("Button1"));
  ok->setGeometry(156, 116, 75, 22);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

bool TFormAbout::eventFilter(QObject* watched, QEvent* event) {
  // Only a left-button release on the logo closes the box; every other event goes on to QDialog's
  // own handling.
  if (watched == image_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    accept();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TFormAbout::showEvent(QShowEvent* event) {
  // Centred on the screen, not on the owner.
  if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(s->availableGeometry().center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
}

void ShowAboutBox(QWidget* owner, const QString& version) {
  if (aboutBoxOpen) return;
  aboutBoxOpen = true;
  struct Reset {
    // The destructor clears the flag however exec ends, including through an exception.
    ~Reset() { aboutBoxOpen = false; }
  } reset;
  TFormAbout box(version, owner);
  // exec blocks until the box closes, so the flag stays set for the whole time the box is open.
  box.exec();
}

}  // namespace chanspect
