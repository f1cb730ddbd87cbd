#include "datatypes/property_kinds.hpp"

#include <algorithm>
#include <cctype>

namespace tessel::datatypes {
namespace {

// The column kind a name stands for, after ASCII lower-casing; value kind names map to their column kinds.
std::string_view column_kind_of(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "int64") return "int64";
  if (lower == "float64") return "float64";
  if (lower == "mixed") return "mixed";
  return {};
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

std::optional<std::string_view> column_kind_widen(std::string_view recorded, std::string_view incoming) {
  const std::string_view r = column_kind_of(recorded);
  const std::string_view i = column_kind_of(incoming);
  if ((r == "int64" && i == "float64") || (r == "float64" && i == "int64")) return "float64";
  if (r == "mixed" && (i == "int64" || i == "float64")) return "mixed";
  return std::nullopt;
}

std::optional<std::pair<std::string_view, std::string_view>> PropertyKindMismatches::next() {
  while (pos_ < properties_.size()) {
    const auto& [name, value] = properties_[pos_++];
    const std::string_view observed = value_kind_name(value.kind());
    const std::string_view reported = value.is_null() ? std::string_view("Unknown") : observed;
    if (recorded_ == nullptr) return std::pair{std::string_view(name), reported};
    const auto it = recorded_->find(name);
    if (it == recorded_->end()) return std::pair{std::string_view(name), reported};
    const std::string_view dtype = it->second;
    if (dtype == "Unknown") {
      if (!value.is_null()) return std::pair{std::string_view(name), reported};
      continue;
    }
    if (dtype != observed && !equals_ignoring_ascii_case(dtype, "mixed") && column_kind_widen(dtype, observed))
      return std::pair{std::string_view(name), reported};
  }
  return std::nullopt;
}

}  // namespace tessel::datatypes
