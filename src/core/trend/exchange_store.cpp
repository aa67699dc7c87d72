/*
 * Builds the ExchangeStoreError messages, putting the value's name between single quotes as given.
 */
#include "core/trend/exchange_store.h"

namespace chanspect {

std::string FailedToSetData(const std::string& valueName) {
  return "Failed to set data for '" + valueName + "'";
}

std::string FailedToGetData(const std::string& valueName) {
  return "Failed to get data for '" + valueName + "'";
}

std::string InvalidDataType(const std::string& valueName) {
  return "Invalid data type for '" + valueName + "'";
}

}  // namespace chanspect
