#pragma once
// The passport's second page opened and left again by clicks on its tab, as a
// user does before touching its fields: its panels are built the first time
// the page opens.

#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

namespace chanspect::test {

inline void VisitSecondPage(QWidget& window) {
  auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
  QVERIFY(pages != nullptr);
  QTabBar* bar = pages->tabBar();
  const int former = pages->currentIndex();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  QCOMPARE(pages->currentIndex(), 1);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(former).center());
}

}  // namespace chanspect::test
