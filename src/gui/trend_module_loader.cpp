#include <QFileInfo>
#include <QLibrary>

#include <memory>
#include <string>

#include "core/common/errors.h"
#include "gui/trend_runner.h"

namespace chanspect {

namespace {

TrendModuleEntry LoadEntry(const QString& path) {
  // Qt's message for a missing file names the last of the variants it tried.
  if (!QFileInfo::exists(path)) {
    throw Error("Невозможно открыть тренд: нет файла модуля тренда " + path.toStdString() +
                ". Переустановите программу.");
  }
  QLibrary library(path);
  if (!library.load()) {
    throw Error("Невозможно открыть тренд: модуль тренда " + path.toStdString() +
                " не загружается (" + library.errorString().toStdString() +
                "). Переустановите программу.");
  }
  auto entry = reinterpret_cast<TrendModuleEntry>(library.resolve(kTrendModuleEntry));
  if (entry == nullptr) {
    library.unload();  // no code of it has run
    throw Error("Невозможно открыть тренд: файл " + path.toStdString() +
                " не является модулем тренда этой версии программы. Переустановите программу.");
  }
  // Never unloaded: Qt keeps pointers to its resources and translations.
  return entry;
}

}  // namespace

TrendRunner ModuleTrendRunner(const QString& path) {
  // Shared by the runner's copies; a failed load is tried again next time.
  auto entry = std::make_shared<TrendModuleEntry>(nullptr);
  return [path, entry](TrendRequest& request) {
    if (*entry == nullptr) *entry = LoadEntry(path);
    std::string error;
    if (!(*entry)(&request, &error)) throw Error(error);
  };
}

}  // namespace chanspect
