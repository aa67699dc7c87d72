#pragma once
// For window tests: answers every message box as soon as it is up ("OK")
// and remembers what it said, "<caption>: <text>".

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

namespace chanspect::test {

class BoxAnswerer {
 public:
  BoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        seen.push_back(box->windowTitle() + QStringLiteral(": ") + box->text());
        box->button(QMessageBox::Ok)->click();
      }
    });
    timer_.start(5);
  }
  QStringList seen;

 private:
  QTimer timer_;
};

}  // namespace chanspect::test
