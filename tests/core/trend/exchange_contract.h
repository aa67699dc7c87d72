#pragma once
// What every store behind the ExchangeStore port must do for the copy and
// paste buttons, as a typed test suite run against the in-memory store, the
// exchange file and the registry key. An adapter's tests supply a harness:
//
//   using Harnesses = ::testing::Types<MyHarness>;
//   INSTANTIATE_TYPED_TEST_SUITE_P(Mine, ExchangeContract, Harnesses);
//
// A harness is default-constructible, owns a store nobody else uses, and
// offers
//   ExchangeStore& Store();        the store, empty until the first copy
//   ExchangeStore& Unopenable();   one that cannot be opened

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/common/errors.h"
#include "core/trend/exchange_store.h"

namespace chanspect::test {

template <class Harness>
class ExchangeContract : public ::testing::Test {
 protected:
  Harness harness;
};

TYPED_TEST_SUITE_P(ExchangeContract);

// Five values in, the same five out, whatever the alphabet and the sign.
TYPED_TEST_P(ExchangeContract, APasteGivesWhatTheLastCopyStored) {
  ExchangeStore& store = this->harness.Store();
  ASSERT_TRUE(store.Copy({"AI_12", "Давление в котле", "°C", -1.5, 250.0}));
  ASSERT_TRUE(store.Copy({"Задвижка 1", "Задвижка на байпасе", "", -1.0, 2.0}));
  const std::optional<ExchangeChannel> pasted = store.Paste();
  ASSERT_TRUE(pasted.has_value());
  EXPECT_EQ(pasted->tagName, "Задвижка 1");
  EXPECT_EQ(pasted->name, "Задвижка на байпасе");
  EXPECT_EQ(pasted->units, "");  // replaced, not kept from the copy before
  EXPECT_EQ(pasted->min, -1.0);
  EXPECT_EQ(pasted->max, 2.0);
  // A paste takes nothing away.
  const std::optional<ExchangeChannel> again = store.Paste();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->tagName, "Задвижка 1");
}

TYPED_TEST_P(ExchangeContract, APasteBeforeAnyCopyFailsOnMax) {
  try {
    (void)this->harness.Store().Paste();
    FAIL() << "a paste of nothing succeeded";
  } catch (const ExchangeStoreError& error) {
    EXPECT_STREQ(error.what(), "Failed to get data for 'max'");
  }
}

// A text the code page cannot hold is refused before anything is written:
// the channel copied before stays whole.
TYPED_TEST_P(ExchangeContract, ATextOutsideTheCodePageLeavesTheLastChannel) {
  ExchangeStore& store = this->harness.Store();
  ASSERT_TRUE(store.Copy({"AI_1", "Уровень", "м", 0.0, 5.0}));
  EXPECT_THROW((void)store.Copy({"AI_2", "漢字", "м", 1.0, 9.0}), EncodingError);
  const std::optional<ExchangeChannel> pasted = store.Paste();
  ASSERT_TRUE(pasted.has_value());
  EXPECT_EQ(pasted->tagName, "AI_1");
  EXPECT_EQ(pasted->name, "Уровень");
  EXPECT_EQ(pasted->max, 5.0);
}

TYPED_TEST_P(ExchangeContract, AStoreThatCannotBeOpenedCopiesAndPastesNothing) {
  ExchangeStore& store = this->harness.Unopenable();
  EXPECT_FALSE(store.Copy({"AI_1", "n", "u", 0.0, 1.0}));
  EXPECT_FALSE(store.Paste().has_value());
}

REGISTER_TYPED_TEST_SUITE_P(ExchangeContract, APasteGivesWhatTheLastCopyStored,
                            APasteBeforeAnyCopyFailsOnMax,
                            ATextOutsideTheCodePageLeavesTheLastChannel,
                            AStoreThatCannotBeOpenedCopiesAndPastesNothing);

}  // namespace chanspect::test
