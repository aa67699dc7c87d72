/*
 * Builds the IoError every adapter raises: a message prefix chosen by the failed operation, then
 * the path as UTF-8, with the operating system's error number kept alongside.
 */
#include "core/project/project_file.h"

#include "core/common/paths.h"

namespace chanspect {

IoError FileError(FileOperation operation, const std::filesystem::path& path, int osError) {
  const char* what = "";
  switch (operation) {
    case FileOperation::Open:
      what = "Невозможно открыть файл ";
      break;
    case FileOperation::Size:
      what = "Невозможно определить размер файла ";
      break;
    case FileOperation::Position:
      what = "Ошибка позиционирования в файле ";
      break;
    case FileOperation::Read:
      what = "Ошибка чтения файла ";
      break;
    case FileOperation::Write:
      what = "Ошибка записи в файл ";
      break;
    case FileOperation::Flush:
      what = "Ошибка сброса на диск файла ";
      break;
  }
  // An operation the switch does not name leaves the prefix empty, so the message is the bare
  // path.
  return IoError(what + PathToUtf8(path), osError);
}

}  // namespace chanspect
