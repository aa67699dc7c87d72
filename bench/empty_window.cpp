// Baseline: a Qt program that shows a window of the passport's size with one
// label, so it pays for its fonts as any window with text does, and quits
// once the event loop runs.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setFixedSize(329, 302);
  window.setWindowTitle(QStringLiteral("Паспорт канала"));
  QLabel label(QStringLiteral("Имя канал"), &window);
  window.show();
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
  return app.exec();
}
