#include <QTimer>

#include "gui/trend_runner.h"
#include "gui/trend_window.h"

namespace chanspect {

void RunTrendWindow(TrendRequest& request) {
  TrendWindow window(request.state, request.source, std::move(request.archive),
                     std::move(request.form), request.exchange, request.parent);
  window.setModal(true);
  if (request.onDialog) request.onDialog(&window);
  // Set up and loaded once it shows, so the load's progress is seen.
  QTimer::singleShot(0, &window, [&window] { window.Create(); });
  window.exec();
  if (request.onDialog) request.onDialog(nullptr);
}

TrendRunner LinkedTrendRunner() { return RunTrendWindow; }

}  // namespace chanspect
