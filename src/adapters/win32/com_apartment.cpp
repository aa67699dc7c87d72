#include "adapters/win32/com_apartment.h"

#include <objbase.h>

namespace chanspect::win32 {

ComApartment::ComApartment() noexcept {
  // S_FALSE (already a single-threaded apartment, e.g. Qt's OleInitialize
  // came first) counts too and must be balanced like S_OK.
  initialised_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

ComApartment::~ComApartment() {
  if (initialised_) CoUninitialize();
}

}  // namespace chanspect::win32
