#pragma once
// Message boxes of the running program.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/passport/notifier.h"

class QMessageBox;

namespace chanspect {

// The caption a box of this kind carries.
QString MessageCaption(MessageKind kind);

class QtNotifier : public Notifier {
 public:
  explicit QtNotifier(QWidget* owner = nullptr) : owner_(owner) {}

  // The boxes are owned by this window (the passport window once it exists).
  void setOwner(QWidget* owner) { owner_ = owner; }
  QWidget* owner() const { return owner_; }

  void Show(MessageKind kind, std::string_view text, bool systemModal = false) override;
  bool AskToGoOn(std::string_view text) override;

 private:
  QPointer<QWidget> owner_;
};

}  // namespace chanspect

// The gui classes keep their bare names for the wiring code.
using chanspect::QtNotifier;
