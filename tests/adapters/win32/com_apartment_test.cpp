// The apartment guard balances exactly its own initialisation.

#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include <thread>

#include "adapters/win32/com_apartment.h"

namespace chanspect {
namespace {

// What CoInitializeEx says on this thread now, undone again at once.
HRESULT Probe(DWORD model) {
  const HRESULT hr = CoInitializeEx(nullptr, model);
  if (SUCCEEDED(hr)) CoUninitialize();
  return hr;
}

TEST(ComApartment, SingleThreadedWhileItLivesAndGoneAfter) {
  std::thread([] {
    {
      win32::ComApartment apartment;
      EXPECT_TRUE(apartment.ok());
      EXPECT_EQ(Probe(COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
      {
        win32::ComApartment nested;  // S_FALSE counts and is balanced
        EXPECT_TRUE(nested.ok());
      }
      EXPECT_EQ(Probe(COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    }
    EXPECT_EQ(Probe(COINIT_MULTITHREADED), S_OK);  // uninitialised: any model may come
  }).join();
}

TEST(ComApartment, AThreadAlreadyMultithreadedIsLeftAsItWas) {
  std::thread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
      win32::ComApartment apartment;
      EXPECT_FALSE(apartment.ok());
    }
    EXPECT_EQ(Probe(COINIT_MULTITHREADED), S_FALSE);  // still the caller's apartment
    CoUninitialize();
  }).join();
}

}  // namespace
}  // namespace chanspect
