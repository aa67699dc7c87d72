#pragma once
// A simulated gateway's state file as a test edits it from outside.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/opc/attribute_table.h"
#include "support/temp_dir.h"

namespace chanspect::test {

class SimStateFile {
 public:
  using Json = nlohmann::ordered_json;

  explicit SimStateFile(std::filesystem::path path) : path_(std::move(path)) {
    doc_ = Json{{"items", Json::object()},
                {"fail", {{"create", false}, {"group", false}, {"add", Json::array()},
                          {"read", Json::array()}, {"write", Json::array()}}}};
    Save();
  }

  const std::filesystem::path& path() const { return path_; }

  // Changes take effect at Save().
  void Put(const std::string& item, double value) { doc_["items"][item] = value; }
  void Refuse(std::string_view step) { doc_["fail"][std::string(step)] = true; }
  void Refuse(std::string_view list, const std::string& item) {
    doc_["fail"][std::string(list)].push_back(item);
  }
  // A write the server bends and still answers success.
  void Clamp(const std::string& item, double lowest, double highest) {
    doc_["clamp"][item] = Json::array({lowest, highest});
  }
  void Ignore(const std::string& item) { doc_["ignore"].push_back(item); }
  void Save() const { WriteBytes(path_, doc_.dump(2)); }

  // The file as it is now on disk.
  Json Read() const { return Json::parse(ReadBytes(path_)); }
  double Value(const std::string& item) const { return Read()["items"][item].get<double>(); }

  // All 21 attributes of a channel, in table order.
  void PutChannel(const std::string& channel, const double (&values)[kAttributeCount]) {
    for (std::size_t i = 0; i < kAttributeCount; ++i) {
      Put(channel + std::string(kAttributes[i].suffix), values[i]);
    }
  }

 private:
  std::filesystem::path path_;
  Json doc_;
};

}  // namespace chanspect::test
