// The contract suite on the in-memory archive, which the load tests rely on
// behaving like a driver.

#include <memory>
#include <string>
#include <vector>

#include "core/common/ole_date.h"
#include "core/trend/archive_contract.h"
#include "support/fake_archive.h"

namespace chanspect::test {
namespace {

class FakeHarness {
 public:
  FakeHarness() { archive_.onlyConnection = "fake"; }
  std::unique_ptr<ArchiveSource> NewSource() { return std::make_unique<FakeArchiveRef>(archive_); }
  std::string ConnectionString() const { return "fake"; }
  void Store(const std::vector<ArchiveRecord>& rows) {
    archive_.rows.clear();
    for (const ArchiveRecord& r : rows) {
      archive_.rows.push_back({r.channel, ToOleDate(r.time), r.value});
    }
  }
  std::vector<FailingConnection> FailingConnections() {
    return {{"elsewhere", "[Fake] no archive at \"elsewhere\""}};
  }

 private:
  FakeArchive archive_;
};

using Harnesses = ::testing::Types<FakeHarness>;
INSTANTIATE_TYPED_TEST_SUITE_P(InMemory, ArchiveContract, Harnesses);

}  // namespace
}  // namespace chanspect::test
