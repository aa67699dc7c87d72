// The trend window as a module of its own (Linux): the program loads it when
// "~" is first pressed. Everything but the entry stays inside it.

#include <QtGlobal>

#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

#include "gui/trend_runner.h"
#include "gui/trend_window.h"

// A C name, so the loader resolves it without knowing this compiler's mangling.
extern "C" Q_DECL_EXPORT bool chanspect_run_trend_v1(chanspect::TrendRequest* request,
                                                     std::string* error) noexcept {
  // An exception must not unwind into the program's frames: it goes back as text.
  try {
    chanspect::RunTrendWindow(*request);
    return true;
  } catch (const std::exception& e) {
    *error = e.what();
  } catch (...) {
    *error = "Неизвестная ошибка в окне тренда";
  }
  return false;
}

// The loader resolves the entry by the header's name and type.
static_assert(std::string_view(chanspect::kTrendModuleEntry) == "chanspect_run_trend_v1");
static_assert(std::is_same_v<decltype(&chanspect_run_trend_v1), chanspect::TrendModuleEntry>);
