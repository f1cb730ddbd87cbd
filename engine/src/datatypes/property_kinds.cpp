/*
 * Decides whether a written value forces a property's recorded kind name to change. Names are
 * reduced to one of three column kinds, a pair of these is tested for numeric widening, and the
 * per-value check builds on that answer. The iterator runs the check over a span of properties and
 * stops at those that need an update.
 */
#include "datatypes/property_kinds.hpp"

#include "text/ascii_case.hpp"

namespace tessel::datatypes {
namespace {

// The column kind a name stands for, ignoring ASCII case; value kind names map to their column kinds.
std::string_view column_kind_of(std::string_view name) {
  for (const std::string_view kind : {std::string_view("int64"), std::string_view("float64"), std::string_view("mixed")})
    if (text::ascii_iequals(name, kind)) return kind;
  // Other names give an empty view, which matches no column kind and so never widens.
  return {};
}

}  // namespace

std::optional<std::string_view> column_kind_widen(std::string_view recorded, std::string_view incoming) {
  const std::string_view r = column_kind_of(recorded);
  const std::string_view i = column_kind_of(incoming);
  if ((r == "int64" && i == "float64") || (r == "float64" && i == "int64")) return "float64";
  if (r == "mixed" && (i == "int64" || i == "float64")) return "mixed";
  return std::nullopt;
}

std::optional<std::string_view> property_kind_change(const RecordedKinds* recorded, std::string_view name,
                                                     const Value& value) {
  const std::string_view observed = value_kind_name(value.kind());
  const std::string_view reported = value.is_null() ? std::string_view("Unknown") : observed;
  if (recorded == nullptr) return reported;
  const auto it = recorded->find(name);
  if (it == recorded->end()) return reported;
  const std::string_view dtype = it->second;
  if (dtype == "Unknown") return value.is_null() ? std::nullopt : std::optional<std::string_view>(reported);
  // Widening only gates the report; the observed name is what gets returned. "mixed" is excluded
  // first because column_kind_widen gives a result for it too.
  if (dtype != observed && !text::ascii_iequals(dtype, "mixed") && column_kind_widen(dtype, observed))
    return reported;
  return std::nullopt;
}

std::optional<std::pair<std::string_view, std::string_view>> PropertyKindMismatches::next() {
  while (pos_ < properties_.size()) {
    // The position advances before the check, so the next call resumes after a yielded entry.
    const auto& [name, value] = properties_[pos_++];
    if (const auto kind = property_kind_change(recorded_, name, value)) return std::pair{std::string_view(name), *kind};
  }
  return std::nullopt;
}

}  // namespace tessel::datatypes
