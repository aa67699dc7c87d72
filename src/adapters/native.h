#pragma once
// What platform.cpp asks of the file of this platform (platform_posix.cpp or
// platform_win32.cpp; the build compiles one of them).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/opc/opc_server.h"
#include "core/passport/change_log.h"
#include "core/project/project_file.h"
#include "core/project/save_journal.h"

namespace chanspect::native {

std::shared_ptr<void> EnterUserInterfaceThread();
std::unique_ptr<ProjectFileSystem> MakeProjectFileSystem();
std::unique_ptr<SaveJournalStore> MakeSaveJournalStore();
ChangeLog::Appender Appender();
// The real server's client, used when no simulator is configured.
std::unique_ptr<OpcServer> MakeOpcServer();
// The user's own folder for the program's files when no other will take
// them (the save journal), and this computer's name.
std::filesystem::path LocalDataFolder();
std::string HostName();
// The system's caption-text colour as 0xRRGGBB.
std::uint32_t CaptionTextRgb();

}  // namespace chanspect::native
