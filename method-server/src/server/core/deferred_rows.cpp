#include "server/core/deferred_rows.hpp"

#include <limits>

#include "json_release/json_tree_release.hpp"
#include "server/core/json_length.hpp"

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

std::uint64_t DeferredRows::rows_length() const {
  const std::uint64_t count = size();
  std::uint64_t length = count == 0 ? 2 : 1 + count;
  for (std::uint64_t k = 0; k < count; ++k) length += row_length(k);
  return length;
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

namespace {

constexpr std::string_view kMetaKey = "_meta";
constexpr std::string_view kGuidanceKey = "ferrule/preview";

// The result's `_meta` object when it holds the guidance; null otherwise.
const nlohmann::json* meta_with_guidance(const nlohmann::json& result) {
  if (!result.is_object()) return nullptr;
  const auto meta = result.find(kMetaKey);
  if (meta == result.end() || !meta->is_object() || !meta->contains(kGuidanceKey)) return nullptr;
  return &*meta;
}

void drop_guidance(nlohmann::json& result) {
  if (meta_with_guidance(result) == nullptr) return;
  nlohmann::json& meta = result[kMetaKey];
  // Taken apart leaves first before it goes: the library's destructor of a whole tree allocates.
  vantrel::json_release::release_json_tree(meta[kGuidanceKey]);
  meta.erase(kGuidanceKey);
  if (meta.empty()) result.erase(kMetaKey);
}

// A key's compact text: its quotes and the colon after it (the keys here need no escaping).
std::uint64_t key_bytes(std::string_view key) { return key.size() + 3; }

}  // namespace

std::uint64_t guidance_bytes(const nlohmann::json& result, WholeLengths* memory) {
  const nlohmann::json* meta = meta_with_guidance(result);
  if (meta == nullptr) return 0;
  const nlohmann::json& guidance = meta->at(kGuidanceKey);
  constexpr std::uint64_t kWhole = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t member =
      key_bytes(kGuidanceKey) + (memory != nullptr ? json_serialized_len_upto(guidance, kWhole, nullptr, *memory)
                                                   : json_serialized_len(guidance));
  // A member among others takes one comma with it; the only one takes `_meta` and its comma (a result has
  // `content` beside it) with it.
  if (meta->size() > 1) return member + 1;
  return key_bytes(kMetaKey) + 2 + member + (result.size() > 1 ? 1 : 0);
}

nlohmann::json whole_result(nlohmann::json result, const std::optional<DeferredMember>& member) {
  // Rows that cannot be written leave the result to be taken apart leaves first, not to the caller's
  // destruction of this parameter, which would let the library's allocating destructor have it.
  const vantrel::json_release::JsonTreeUnwindRelease release_result(result);
  drop_guidance(result);
  if (member) {
    if (nlohmann::json* placeholder = deferred_placeholder(result, *member)) *placeholder = deferred_rows_json(*member->rows);
  }
  return result;
}

}  // namespace ferrule::core
