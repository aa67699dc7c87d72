/*
 * Makes the exchange store a file store in the default exchange directory.
 */
#include "trend/exchange_store.h"
#include "trend/exchange_store_file.h"

namespace chanspect {

std::unique_ptr<ExchangeStore> MakeExchangeStore() {
  return std::make_unique<FileExchangeStore>(DefaultExchangeDirectory());
}

}  // namespace chanspect
