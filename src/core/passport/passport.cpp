/*
 * Fills the window's values as they stand before any read, and parses the edited texts into
 * numbers. The PassportValues constructor gives every row "0", or its caption for fields with no
 * storage. It then overrides the period and start-state defaults. ReadInput parses every number
 * attribute once and also narrows the float32-stored ones. It reads the period and the start value
 * in both its F and H forms. Each ConversionError is caught into its own Reading, so one bad text
 * leaves the rest readable, and Reading::get rethrows it only when the value is used.
 */
#include "core/passport/passport.h"

#include "core/common/errors.h"
#include "core/common/value_text.h"

namespace chanspect {

std::string MaskHex(std::uint16_t mask) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[mask & 0xFu];
    mask = static_cast<std::uint16_t>(mask >> 4);
  }
  return text;
}

PassportValues::PassportValues() : startValue("0") {
  for (std::size_t row = 0; row < kAttributeCount; ++row) {
    // The live values' boxes carry their captions until the first read.
    texts[row] = kChannelFields[row].stored == Stored::None ? std::string(kChannelFields[row].caption)
                                                             : std::string("0");
  }
  // Runs after the loop, so it replaces that row's "0".
  texts[FieldIndex("Frq")] = "1";
  checked[FieldIndex("OffAtStart")] = true;
}

Passport::Passport() : channel("Имя канал"), comment("Комментарий"), units("ед.изм.") {}

template <class T>
T Reading<T>::get() const {
  if (!ok()) throw ConversionError(error);
  return value;
}
// get is defined only in this file, so these four types are the only Reading types whose get
// links.
template struct Reading<double>;
template struct Reading<float>;
template struct Reading<std::uint8_t>;
template struct Reading<std::uint32_t>;

namespace {

template <class T, class Parse>
Reading<T> Read(Parse parse) {
  Reading<T> r;
  try {
    // Only ConversionError is caught; any other exception propagates out of ReadInput.
    r.value = parse();
  } catch (const ConversionError& e) {
    r.error = e.what();
  }
  return r;
}

}  // namespace

PassportInput ReadInput(const PassportValues& values, std::string_view separator) {
  PassportInput in;
  for (std::size_t row = 0; row < kAttributeCount; ++row) {
    if (!IsNumberAttribute(row)) continue;
    const std::string& text = values.texts[row];
    in.numbers[row] = Read<double>([&] { return ParseNumber(text, separator); });
    if (kChannelFields[row].stored != Stored::Float32) continue;
    // Copying the error first gives a row whose number failed the same error, and the narrowing is
    // then skipped.
    in.floats[row].error = in.numbers[row].error;
    if (in.numbers[row].ok()) {
      in.floats[row] = Read<float>([&] { return NarrowToFloat32(in.numbers[row].value, text); });
    }
  }
  in.period = Read<std::uint8_t>([&] { return ParsePeriod(values.texts[FieldIndex("Frq")]); });
  in.startF = Read<float>([&] { return ParseFloat32(values.startValue, separator); });
  in.startH = Read<std::uint32_t>([&] { return ParseStartValueH(values.startValue); });
  return in;
}

}  // namespace chanspect
