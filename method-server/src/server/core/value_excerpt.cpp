#include "server/core/value_excerpt.hpp"

#include <algorithm>
#include <vector>

#include "server/core/send_ledger.hpp"

namespace ferrule::core {
namespace {

constexpr std::uint64_t kMaxDepth = 6;
constexpr std::uint64_t kMinOpenBudget = 80;
constexpr std::uint64_t kItemOverhead = 80;
constexpr std::uint64_t kMinItemEstimate = 400;
constexpr std::uint64_t kMaxItemEstimate = 1600;
constexpr std::uint64_t kMaxItemsPerPage = 64;
constexpr std::uint64_t kFieldBudget = 400;
constexpr std::uint64_t kMaxFieldsPerPage = 12;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte position of character `chars` of `text` (its size when the text is shorter).
std::size_t byte_of_char(std::string_view text, std::uint64_t chars, std::size_t from = 0) {
  std::size_t at = from;
  for (; at < text.size(); ++at) {
    if (is_continuation(text[at])) continue;
    if (chars == 0) return at;
    --chars;
  }
  return text.size();
}

std::uint64_t count_chars(std::string_view text) {
  return static_cast<std::uint64_t>(std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(c); }));
}

nlohmann::json page_head(const std::string& path, const char* unit, std::uint64_t total, std::uint64_t offset,
                         std::uint64_t end) {
  nlohmann::json node = nlohmann::json::object();
  node["path"] = path;
  node["complete"] = false;
  node["unit"] = unit;
  node["total"] = total;
  node["offset"] = offset;
  node["end"] = end;
  return node;
}

Excerpt string_page(const std::string& text, const std::string& path, std::uint64_t offset, std::uint64_t budget) {
  const std::size_t from = byte_of_char(text, offset);
  std::size_t to = byte_of_char(text, budget / 8, from);
  std::string_view taken(text.data() + from, to - from);
  // A page that would end mid-line ends at its last line feed instead, when that keeps at least half of it.
  if (const std::size_t newline = taken.rfind('\n');
      newline != std::string_view::npos && taken.size() / 2 <= newline && newline + 1 < taken.size()) {
    taken = taken.substr(0, newline + 1);
  }
  const std::uint64_t shown = count_chars(taken);
  nlohmann::json node = page_head(path, "characters", count_chars(text), offset, offset + shown);
  node["excerpt"] = std::string(taken);
  return {std::move(node), offset + shown};
}

Excerpt array_page(const nlohmann::json& value, const std::string& path, std::uint64_t offset, std::uint64_t budget,
                   std::uint64_t depth) {
  const std::uint64_t length = value.size();
  const std::uint64_t remaining = offset >= length ? 0 : length - offset;
  const std::uint64_t sample = std::min<std::uint64_t>(remaining, 8);
  std::uint64_t sampled_bytes = 0;
  for (std::uint64_t k = 0; k < sample; ++k) sampled_bytes += json_serialized_len(value[offset + k]) + kItemOverhead;
  const std::uint64_t per_item =
      std::clamp<std::uint64_t>(sampled_bytes / std::max<std::uint64_t>(sample, 1), kMinItemEstimate, kMaxItemEstimate);
  const std::uint64_t fitting = per_item <= budget ? std::min(budget / per_item, kMaxItemsPerPage) : 1;
  const std::uint64_t count = std::min(remaining, fitting);
  nlohmann::json items = nlohmann::json::array();
  for (std::uint64_t k = offset; k < offset + count; ++k) {
    items.push_back(excerpt_value(value[k], pointer_child(path, std::to_string(k)), 0, budget / count, depth + 1).node);
  }
  nlohmann::json node = page_head(path, "items", length, offset, offset + count);
  node["omitted_items"] = length - count;
  node["items"] = std::move(items);
  return {std::move(node), offset + count};
}

Excerpt object_page(const nlohmann::json& value, const std::string& path, std::uint64_t offset, std::uint64_t budget,
                    std::uint64_t depth) {
  const std::uint64_t total = value.size();
  const std::uint64_t remaining = offset >= total ? 0 : total - offset;
  const std::uint64_t fitting = budget >= kFieldBudget ? std::min(budget / kFieldBudget, kMaxFieldsPerPage) : 1;
  const std::uint64_t count = std::min(remaining, fitting);
  std::vector<const std::string*> names;
  names.reserve(value.size());
  for (auto it = value.begin(); it != value.end(); ++it) names.push_back(&it.key());
  std::stable_sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) {
    const int bucket_a = field_priority_bucket(*a), bucket_b = field_priority_bucket(*b);
    return bucket_a != bucket_b ? bucket_a < bucket_b : *a < *b;
  });
  nlohmann::json fields = nlohmann::json::array();
  for (std::uint64_t k = offset; k < offset + count; ++k) {
    const std::string& name = *names[k];
    fields.push_back(
        excerpt_value(value.at(name), pointer_child(path, name), 0, budget / std::max<std::uint64_t>(count, 1), depth + 1).node);
  }
  nlohmann::json node = page_head(path, "fields", total, offset, offset + count);
  node["omitted_fields"] = total - count;
  node["fields"] = std::move(fields);
  return {std::move(node), offset + count};
}

}  // namespace

std::uint64_t value_unit_count(const nlohmann::json& value) {
  if (value.is_string()) return count_chars(value.get_ref<const std::string&>());
  if (value.is_array() || value.is_object()) return value.size();
  return 1;
}

std::string pointer_child(const std::string& pointer, std::string_view token) {
  std::string child = pointer + "/";
  for (const char c : token) {
    if (c == '~') child += "~0";
    else if (c == '/') child += "~1";
    else child += c;
  }
  return child;
}

int field_priority_bucket(std::string_view name) {
  static constexpr std::string_view kFirst[] = {"coverage", "diagnostics", "error",   "errors",
                                                "status",   "summary",     "warning", "warnings"};
  return std::find(std::begin(kFirst), std::end(kFirst), name) != std::end(kFirst) ? 0 : 1;
}

Excerpt excerpt_value(const nlohmann::json& value, const std::string& path, std::uint64_t offset, std::uint64_t budget,
                      std::uint64_t depth) {
  const auto complete = [&](std::uint64_t next_offset) {
    nlohmann::json node = nlohmann::json::object();
    node["path"] = path;
    node["complete"] = true;
    node["value"] = value;
    return Excerpt{std::move(node), next_offset};
  };
  if (offset == 0 && json_serialized_len(value) <= budget) return complete(value_unit_count(value));
  if (depth >= kMaxDepth || budget < kMinOpenBudget) {
    nlohmann::json node = nlohmann::json::object();
    node["path"] = path;
    node["complete"] = false;
    node["available"] = value_unit_count(value);
    return {std::move(node), offset};
  }
  if (value.is_string()) return string_page(value.get_ref<const std::string&>(), path, offset, budget);
  if (value.is_array()) return array_page(value, path, offset, budget, depth);
  if (value.is_object()) return object_page(value, path, offset, budget, depth);
  return complete(1);
}

void relabel_overview_paths(nlohmann::json& node) {
  if (!node.is_object()) return;
  if (const auto path = node.find("path"); path != node.end()) {
    nlohmann::json location = std::move(*path);
    node.erase("path");
    node["location"] = std::move(location);
  }
  for (const char* member : {"fields", "items"}) {
    if (const auto children = node.find(member); children != node.end() && children->is_array()) {
      for (auto& child : *children) relabel_overview_paths(child);
    }
  }
}

}  // namespace ferrule::core
