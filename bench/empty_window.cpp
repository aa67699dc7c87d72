// Baseline: a Qt program that shows an empty window of the passport's size
// and quits once the event loop runs.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setFixedSize(329, 302);
  window.setWindowTitle(QStringLiteral("Паспорт канала"));
  window.show();
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
  return app.exec();
}
