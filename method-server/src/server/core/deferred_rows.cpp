#include "server/core/deferred_rows.hpp"

#include "json_release/json_tree_release.hpp"

namespace ferrule::core {

const nlohmann::json* deferred_placeholder(const nlohmann::json& result, const DeferredMember& member) {
  if (!result.is_object() || !member.rows) return nullptr;
  const auto structured = result.find("structuredContent");
  if (structured == result.end() || !structured->is_object()) return nullptr;
  const auto placeholder = structured->find(member.name);
  if (placeholder == structured->end() || !placeholder->is_array() || !placeholder->empty()) return nullptr;
  return &*placeholder;
}

nlohmann::json* deferred_placeholder(nlohmann::json& result, const DeferredMember& member) {
  return const_cast<nlohmann::json*>(deferred_placeholder(static_cast<const nlohmann::json&>(result), member));
}

DeferredAt::~DeferredAt() {
  for (auto& [index, row] : written) vantrel::json_release::release_json_tree(row);
}

const nlohmann::json& DeferredAt::row(std::uint64_t index) const {
  auto found = written.find(index);
  if (found == written.end()) found = written.emplace(index, rows->row(index)).first;
  return found->second;
}

std::uint64_t DeferredRows::row_form_length(std::uint64_t index, TextForm form) const {
  return json_form_len(row(index), form);
}

void DeferredRows::append_row_text(std::string& out, std::uint64_t index, TextForm form) const {
  append_json_text(out, row(index), form);
}

nlohmann::json DeferredRows::all() const {
  nlohmann::json every = nlohmann::json::array();
  const vantrel::json_release::JsonTreeUnwindRelease release_every(every);  // the rows made before a refusal
  every.get_ref<nlohmann::json::array_t&>().reserve(size());
  for (std::uint64_t k = 0; k < size(); ++k) every.push_back(row(k));
  return every;
}

nlohmann::json deferred_rows_json(const DeferredRows& rows) { return rows.all(); }

nlohmann::json whole_result(nlohmann::json result, const std::optional<DeferredMember>& member) {
  // Rows that cannot be written leave the result to be taken apart leaves first, not to the caller's
  // destruction of this parameter, which would let the library's allocating destructor have it.
  const vantrel::json_release::JsonTreeUnwindRelease release_result(result);
  if (member) {
    if (nlohmann::json* placeholder = deferred_placeholder(result, *member)) *placeholder = deferred_rows_json(*member->rows);
  }
  return result;
}

}  // namespace ferrule::core
