#pragma once
// What a save changes in a record, told from bytes: the ranges of a record
// held in memory (a save plans its writes there, the start-up compares a
// journal with the file there), and the change-log entries between two such
// images, one per field that differs.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/project/field_writers.h"
#include "core/project/project_file.h"

namespace chanspect {

// Some ranges of a file, in memory. Reads and writes outside them are a
// fault of the caller (std::logic_error); every write is kept in order.
class RangeImage final : public ProjectFile {
 public:
  struct Span {
    std::int64_t offset;
    std::string bytes;
  };
  explicit RangeImage(std::vector<Span> spans) : spans_(std::move(spans)) {}

  std::int64_t Size() override;
  std::size_t ReadAt(std::int64_t position, char* buffer, std::size_t size) override;
  void WriteAt(std::int64_t position, const char* bytes, std::size_t size) override;
  void Flush() override {}
  void Close() noexcept override {}

  const std::vector<Span>& spans() const noexcept { return spans_; }
  const std::vector<Span>& writes() const noexcept { return writes_; }

 private:
  std::string& Holding(std::int64_t position, std::size_t size, std::int64_t& at);
  std::vector<Span> spans_;
  std::vector<Span> writes_;
};

// The entries of the fields a save of `viewF` writes whose value differs
// between `before` and `after` (images of the record at `recordBase`), in the
// order of the writes, each ended by `tail`. Floats differ when their round10
// do (non-finite ones when their bits do) and show as value texts, the view H
// start value as unsigned decimals after " ->  ", masks as four hexadecimal
// digits, bits as 0 and 1, bytes as decimals.
std::vector<std::string> RecordChangeEntries(FileMarker marker, std::string_view channel,
                                             bool viewF, std::int64_t recordBase,
                                             ProjectFile& before, ProjectFile& after,
                                             std::string_view decimalSeparator,
                                             std::string_view tail = {});

}  // namespace chanspect
