#include "gui/app_resources.h"

// Q_INIT_RESOURCE names a function in the global namespace.
static void InitResourcesOnce() {
  static const bool done = [] {
    Q_INIT_RESOURCE(app_resources);
    return true;
  }();
  (void)done;
}

namespace chanspect {

void InitAppResources() { InitResourcesOnce(); }

}  // namespace chanspect
