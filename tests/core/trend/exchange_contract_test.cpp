// The in-memory exchange store the trend's tests use keeps the contract the
// real stores keep.

#include "exchange_contract.h"

#include "support/memory_exchange_store.h"

namespace chanspect::test {
namespace {

struct MemoryHarness {
  MemoryExchangeStore store;
  MemoryExchangeStore closed;
  MemoryHarness() { closed.opens = false; }
  ExchangeStore& Store() { return store; }
  ExchangeStore& Unopenable() { return closed; }
};

using Harnesses = ::testing::Types<MemoryHarness>;
INSTANTIATE_TYPED_TEST_SUITE_P(InMemory, ExchangeContract, Harnesses);

}  // namespace
}  // namespace chanspect::test
