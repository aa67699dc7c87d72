// Chanspect: the passport of one channel, named by the first argument.

#include <QApplication>
#include <QIcon>

#include "adapters/platform.h"
#include "core/common/paths.h"
#include "gui/app_resources.h"
#include "app/passport_app.h"

int main(int argc, char* argv[]) {
  // First in, last out: COM outlives the OPC client the window makes.
  chanspect::Platform platform = chanspect::MakePlatform();
  QApplication application(argc, argv);
  application.setWindowIcon(chanspect::PictureIcon(chanspect::kWindowIconPicture));

  chanspect::PassportApp passport(
      platform, chanspect::PathFromUtf8(QCoreApplication::applicationFilePath().toStdString()),
      chanspect::SystemLocaleFormats());
  if (passport.Start(chanspect::ProgramArguments()) == chanspect::StartupOutcome::Quit) return 0;
  passport.window().show();
  return application.exec();
}
