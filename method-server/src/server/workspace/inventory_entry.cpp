/*
 * Converts the inventory to and from its JSON text. Writing always produces objects with named
 * fields, while reading also accepts an entry as an array of values in field order; both forms
 * share one field reader. Reading is all or nothing: one bad entry makes the whole text unusable,
 * and the caller gets no partial inventory.
 */
#include "server/workspace/inventory_entry.hpp"

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

namespace ferrule::workspace {
namespace {

// The position in this table is the index `read_field` switches on and the place of the value in
// an array entry, so the order must not change without changing both.
constexpr const char* kFields[] = {"cloned_at", "last_accessed", "access_count", "stale", "last_built_sha",
                                   "last_built_revs"};

// Reads one field's value into the entry; false when its type is wrong.
bool read_field(InventoryEntry& entry, std::size_t index, const nlohmann::json& value) {
  switch (index) {
    case 0:
    case 1:
      if (!value.is_string()) return false;
      (index == 0 ? entry.cloned_at : entry.last_accessed) = value.get<std::string>();
      return true;
    case 2:
      if (!args::as_unsigned(value)) return false;
      entry.access_count = *args::as_unsigned(value);
      return true;
    case 3:
      if (!value.is_boolean()) return false;
      entry.stale = value.get<bool>();
      return true;
    case 4:
      // Null counts as absent for the two build fields; for the other fields it is a wrong type.
      if (value.is_null()) return true;
      if (!value.is_string()) return false;
      entry.last_built_sha = value.get<std::string>();
      return true;
    case 5: {
      if (value.is_null()) return true;
      auto revs = args::revs_from_json(value);
      if (!revs) return false;
      entry.last_built_revs = std::move(*revs);
      return true;
    }
  }
  return false;
}

std::optional<InventoryEntry> entry_from_json(const nlohmann::json& value) {
  InventoryEntry entry;
  if (value.is_array()) {
    // The first two values are the required timestamps, the rest are optional from the end.
    // `["t1", "t2", 3]` sets the count to 3 and leaves `stale` false and the build fields absent.
    if (value.size() < 2 || value.size() > std::size(kFields)) return std::nullopt;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!read_field(entry, i, value[i])) return std::nullopt;
    }
    return entry;
  }
  if (!value.is_object()) return std::nullopt;
  bool has_cloned = false, has_accessed = false;
  // Looks up the known names only, so unknown members are ignored.
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    const auto it = value.find(kFields[i]);
    if (it == value.end()) continue;
    if (!read_field(entry, i, *it)) return std::nullopt;
    has_cloned = has_cloned || i == 0;
    has_accessed = has_accessed || i == 1;
  }
  // Only the two timestamps are required; other missing fields keep their defaults.
  if (!has_cloned || !has_accessed) return std::nullopt;
  return entry;
}

}  // namespace

std::string inventory_to_text(const Inventory& inventory) {
  // The ordered variant writes fields in the order they are added, where the default one would
  // sort them by name.
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  for (const auto& [name, entry] : inventory) {
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    fields["cloned_at"] = entry.cloned_at;
    fields["last_accessed"] = entry.last_accessed;
    fields["access_count"] = entry.access_count;
    fields["stale"] = entry.stale;
    if (entry.last_built_sha) fields["last_built_sha"] = *entry.last_built_sha;
    // Goes through text to get the request's JSON into the ordered document type.
    if (entry.last_built_revs) fields["last_built_revs"] = nlohmann::ordered_json::parse(args::revs_to_json(*entry.last_built_revs).dump());
    document[name] = std::move(fields);
  }
  // The `replace` handler writes U+FFFD for invalid UTF-8; the default one would throw.
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<Inventory> inventory_from_text(std::string_view text) {
  // The reader keeps the last of two equal keys; a field given twice inside one entry must make the file
  // unusable instead, so keys are tracked per open object while parsing.
  std::vector<std::set<std::string>> open_objects;
  bool duplicate_field = false;
  const auto watch = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    switch (event) {
      case nlohmann::json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case nlohmann::json::parse_event_t::object_end: open_objects.pop_back(); break;
      case nlohmann::json::parse_event_t::key:
        // Repository names are keys at depth 1 and entry fields at depth 2. In `{"a/b": {"stale":
        // true, "stale": false}}` the second `stale` fails to insert and sets the flag. A repeated
        // repository name is not flagged, and its last value wins.
        if (depth == 2 && !open_objects.back().insert(parsed.get<std::string>()).second) duplicate_field = true;
        break;
      default: break;
    }
    // Returning true keeps the value; false would make the parser drop it from the document.
    return true;
  };
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(text.begin(), text.end(), watch);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  if (duplicate_field || !document.is_object()) return std::nullopt;
  Inventory inventory;
  for (const auto& [name, value] : document.items()) {
    auto entry = entry_from_json(value);
    if (!entry) return std::nullopt;
    inventory[name] = std::move(*entry);
  }
  return inventory;
}

}  // namespace ferrule::workspace
