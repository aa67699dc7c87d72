#pragma once
// Small helpers of the Windows tests: the folder of the test programs, and
// other processes started from it.

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace chanspect::test {

// The folder of the running test program; the helper programs lie beside it.
inline std::filesystem::path ProgramFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::filesystem::path(buffer).parent_path();
}

inline std::wstring Quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

// Started processes; Wait gives every exit code.
class Processes {
 public:
  Processes() = default;
  Processes(const Processes&) = delete;
  Processes& operator=(const Processes&) = delete;
  ~Processes() {
    for (const HANDLE h : handles_) {
      TerminateProcess(h, 99);
      CloseHandle(h);
    }
  }

  // Runs win32_test_helper.exe with these arguments (quoted here).
  bool StartHelper(const std::vector<std::wstring>& arguments) {
    std::wstring line = Quoted((ProgramFolder() / L"win32_test_helper.exe").wstring());
    for (const auto& a : arguments) line += L" " + Quoted(a);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
      return false;
    CloseHandle(pi.hThread);
    handles_.push_back(pi.hProcess);
    return true;
  }

  bool AllEnded() const {
    for (const HANDLE h : handles_)
      if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0) return false;
    return true;
  }

  std::vector<DWORD> Wait(DWORD timeoutMs = 60000) {
    std::vector<DWORD> codes;
    for (const HANDLE h : handles_) {
      DWORD code = 98;
      if (WaitForSingleObject(h, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(h, &code);
      else
        TerminateProcess(h, 97);
      CloseHandle(h);
      codes.push_back(code);
    }
    handles_.clear();
    return codes;
  }

 private:
  std::vector<HANDLE> handles_;
};

// A name no other test process uses at the same time.
inline std::wstring UniqueName(const wchar_t* stem) {
  static long counter = 0;
  return std::wstring(stem) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(InterlockedIncrement(&counter));
}

// A manual-reset event that lets started helpers begin together.
class StartSignal {
 public:
  StartSignal()
      : name_(UniqueName(L"Local\\chanspect-test-start")),
        event_(CreateEventW(nullptr, TRUE, FALSE, name_.c_str())) {}
  ~StartSignal() { CloseHandle(event_); }
  StartSignal(const StartSignal&) = delete;
  StartSignal& operator=(const StartSignal&) = delete;
  const std::wstring& name() const { return name_; }
  void Go() { SetEvent(event_); }

 private:
  std::wstring name_;
  HANDLE event_;
};

}  // namespace chanspect::test
