#pragma once
// How the passport runs its trend window: linked into the executable, or
// from a module loaded the first time "~" is pressed, so that the chart's
// libraries stay out of the program's start-up.

#include <QString>

#include <functional>
#include <string>

#include "core/trend/archive_source.h"
#include "core/trend/exchange_store.h"
#include "core/trend/trend_archive.h"
#include "core/trend/trend_form.h"
#include "core/trend/trend_state.h"

class QDialog;
class QWidget;

namespace chanspect {

// What one trend window is opened on. The module reads it with its own copy
// of these types: a change here needs a new kTrendModuleEntry name.
struct TrendRequest {
  TrendState& state;
  ArchiveSource& source;
  ArchiveSetup archive;
  TrendFormSetup form;
  ExchangeStore& exchange;
  QWidget* parent = nullptr;
  // Told the dialog once it is made and before it runs, null once it has closed.
  std::function<void(QDialog*)> onDialog;
};

// Runs the modal trend window to its end. Throws Error when it cannot open.
using TrendRunner = std::function<void(TrendRequest&)>;

// The trend window of chanspect_trend_window, linked into this executable.
TrendRunner LinkedTrendRunner();

// The trend window of the module at `path`, loaded at the first call that
// finds it and kept loaded (its resources stay registered with Qt).
TrendRunner ModuleTrendRunner(const QString& path);

// The module's one exported function: runs the window, catching whatever it
// throws; false with the error's text in `error`.
inline constexpr char kTrendModuleEntry[] = "chanspect_run_trend_v1";
using TrendModuleEntry = bool (*)(TrendRequest* request, std::string* error) noexcept;

}  // namespace chanspect
