/*
 * Fills the ODBC entry-point table: on Windows once, from the linked functions; elsewhere once per
 * library name, by dlopen and dlsym under a mutex. Only tables that resolve completely are cached,
 * in a map that is never freed.
 */
#include "adapters/odbc/odbc_api.h"

#ifndef _WIN32
#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>
#endif

#include "core/trend/archive_source.h"

namespace chanspect {

#ifdef _WIN32

const OdbcApi& LoadOdbcApi(const std::string& /*library*/) {
  static const OdbcApi linked = [] {
    OdbcApi api;
// Each entry takes the address of the linked function of the same name.
#define CHANSPECT_ODBC_LINKED(name) api.name = &::name;
    CHANSPECT_ODBC_ENTRY_POINTS(CHANSPECT_ODBC_LINKED)
#undef CHANSPECT_ODBC_LINKED
    return api;
  }();
  return linked;
}

#else

namespace {

std::string LastLoaderError() {
  const char* text = dlerror();
  // dlerror gives null when no error is recorded, which becomes empty text.
  return text != nullptr ? text : "";
}

}  // namespace

const OdbcApi& LoadOdbcApi(const std::string& library) {
  static std::mutex mutex;
  // Never freed: an archive object that outlives the statics at exit may
  // still free its handles through the table.
  static auto* loaded = new std::map<std::string, std::unique_ptr<const OdbcApi>>;
  std::lock_guard lock(mutex);
  // A table already loaded for this name is returned without loading again.
  if (const auto found = loaded->find(library); found != loaded->end()) return *found->second;

  // Local: the drivers link what they take from unixODBC themselves.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    throw DataAccessError("Не удалось загрузить диспетчер драйверов ODBC (" + library +
                          "): " + LastLoaderError() + "\nАрхив недоступен: установите unixODBC.");
  }
  auto api = std::make_unique<OdbcApi>();
  std::string missing;
// Looks each entry up by its own name, casts it to the member's exact type, and adds every name
// not found to a comma-separated list.
#define CHANSPECT_ODBC_RESOLVED(name)                                      \
  api->name = reinterpret_cast<decltype(api->name)>(dlsym(handle, #name)); \
  if (api->name == nullptr) missing += (missing.empty() ? "" : ", ") + std::string(#name);
  CHANSPECT_ODBC_ENTRY_POINTS(CHANSPECT_ODBC_RESOLVED)
#undef CHANSPECT_ODBC_RESOLVED
  if (!missing.empty()) {
    // A library missing entries is closed and nothing is cached for it.
    dlclose(handle);
    throw DataAccessError("В диспетчере драйверов ODBC (" + library + ") нет функций: " + missing +
                          "\nАрхив недоступен: переустановите unixODBC.");
  }
  // Map nodes never move, so the returned reference stays valid for the process.
  return *loaded->emplace(library, std::move(api)).first->second;
}

#endif

}  // namespace chanspect
