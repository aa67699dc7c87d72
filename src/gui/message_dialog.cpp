/*
 * Turns the core's message kinds into Qt message boxes: IconOf and MessageCaption choose the icon
 * and caption, Show runs a box with an OK button, and AskToGoOn runs a Yes/No question. Both boxes
 * are modal over the notifier's owner window and show their text as plain text.
 */
#include "gui/message_dialog.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace chanspect {

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QMessageBox::Icon IconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Error:
    case MessageKind::ApplicationError:
    case MessageKind::Attention:
      // Errors, application errors and attention messages all share the critical icon.
      return QMessageBox::Critical;
    case MessageKind::Warning:
    case MessageKind::Notice:
      return QMessageBox::Warning;
    case MessageKind::Information:
      return QMessageBox::Information;
    case MessageKind::Plain:
      break;
  }
  // Plain messages, and any value outside the switch, get no icon.
  return QMessageBox::NoIcon;
}

}  // namespace

QString MessageCaption(MessageKind kind) {
  switch (kind) {
    case MessageKind::Error:
      return FromUtf8(kErrorCaption);
    case MessageKind::Attention:
      return QStringLiteral("ВНИМАНИЕ");
    case MessageKind::Warning:
      return QStringLiteral("Предупреждение");
    case MessageKind::Notice:
      return QStringLiteral("Внимание");
    case MessageKind::Information:
      return QStringLiteral("Информация");
    case MessageKind::Plain:
    case MessageKind::ApplicationError:
      break;
  }
  // Plain messages and application errors carry the program's title.
  return FromUtf8(kApplicationTitle);
}

void QtNotifier::Show(MessageKind kind, std::string_view text, bool systemModal) {
  // owner_ is a QPointer, so an owner that has been destroyed leaves the box without a parent
  // instead of pointing at a dead widget.
  QMessageBox box(IconOf(kind), MessageCaption(kind), FromUtf8(text), QMessageBox::Ok, owner_);
  box.setObjectName(QStringLiteral("MessageBox"));
  // Names and paths are the user's: a "<b>" in them is text.
  box.setTextFormat(Qt::PlainText);
  if (systemModal) {
    // Application-modal and kept on top, so the box cannot end up behind the stay-on-top passport
    // window.
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  }
  box.exec();
}

bool QtNotifier::AskToGoOn(std::string_view text) {
  QMessageBox box(QMessageBox::Warning, MessageCaption(MessageKind::Warning), FromUtf8(text),
                  QMessageBox::Yes | QMessageBox::No, owner_);
  box.setObjectName(QStringLiteral("QuestionBox"));
  box.setTextFormat(Qt::PlainText);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
  box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
  // Enter answers Yes, while Escape or closing the box answers No, so only an explicit Yes returns
  // true.
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace chanspect
