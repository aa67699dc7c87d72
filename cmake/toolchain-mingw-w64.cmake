# Cross build for 64-bit Windows with mingw-w64 (Debian g++-mingw-w64-x86-64-posix).
# Test executables run here under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
# The -posix variants give std::thread and std::mutex (winpthreads); the
# -win32 ones do not in GCC 12.
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
# The Qt for Windows that scripts/windows-qt.sh builds (preset mingw-gui).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CHANSPECT_WINDOWS_QT)
if(CHANSPECT_WINDOWS_QT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${CHANSPECT_WINDOWS_QT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything static, so an .exe or .dll needs no libstdc++/libgcc/winpthread
# DLL next to it, under Wine or on a bare Windows machine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# The wrapper takes the Wine prefix as its first argument; the prefix lives in
# the build tree and is made by cmake/WineFixture.cmake.
set(CMAKE_CROSSCOMPILING_EMULATOR
  "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wineprefix")
