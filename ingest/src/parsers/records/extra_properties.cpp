/*
 * Implements the extra-property map on top of one `OwnedJson`. The typed setters all go through
 * `set_json`, which turns the holder from null into an object on the first write; the lookups go
 * through `as_json`, which shows a null holder as an empty object. Code that reads therefore never
 * has to tell "nothing set" from "no entries". The free readers at the end build on `find` and
 * check the stored kind before they take the value.
 */
#include "parsers/records/extra_properties.hpp"

#include <ostream>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

namespace vantrel::ingest {

namespace {

// The map of `held`, made an empty object when it is still null.
nlohmann::json::object_t& mutable_entries(OwnedJson& held) {
  nlohmann::json& value = held.mutable_value();
  if (value.is_null()) value = nlohmann::json::object();
  // The holder is only ever null or an object, which `get_ref` relies on: it throws for a value of
  // another kind.
  return value.get_ref<nlohmann::json::object_t&>();
}

}  // namespace

ExtraProperties::ExtraProperties(std::initializer_list<std::pair<const std::string, nlohmann::json>> entries) {
  // An empty table leaves the holder null, so it allocates nothing.
  if (entries.size() != 0) entries_ = OwnedJson(nlohmann::json(nlohmann::json::object_t(entries)));
}

void ExtraProperties::set_json(std::string_view key, nlohmann::json value) {
  mutable_entries(entries_).insert_or_assign(std::string(key), std::move(value));
}

void ExtraProperties::set_flag(std::string_view key, bool value) { set_json(key, value); }

void ExtraProperties::set_text(std::string_view key, std::string value) {
  set_json(key, std::move(value));
}

void ExtraProperties::set_count(std::string_view key, std::uint64_t value) { set_json(key, value); }

// An empty list is still stored, as an empty array: `contains` is then true and `extra_strings`
// gives an empty list, not none.
void ExtraProperties::set_texts(std::string_view key, std::vector<std::string> values) {
  nlohmann::json::array_t array;
  array.reserve(values.size());
  for (std::string& value : values) array.emplace_back(std::move(value));
  set_json(key, std::move(array));
}

const nlohmann::json& ExtraProperties::as_json() const {
  // One shared empty object stands in for each unset map, so `find` can take an object reference
  // without a null check.
  static const nlohmann::json no_entries = nlohmann::json::object();
  const nlohmann::json& held = entries_.value();
  return held.is_null() ? no_entries : held;
}

bool ExtraProperties::empty() const { return as_json().empty(); }

bool ExtraProperties::contains(std::string_view key) const { return find(key) != nullptr; }

const nlohmann::json* ExtraProperties::find(std::string_view key) const {
  const auto& entries = as_json().get_ref<const nlohmann::json::object_t&>();
  // The map's transparent comparison looks the view up without building a string. The pointer
  // returned stays good while other keys are set, but not after `clear`.
  const auto found = entries.find(key);
  return found == entries.end() ? nullptr : &found->second;
}

const nlohmann::json& ExtraProperties::at(std::string_view key) const {
  const nlohmann::json* found = find(key);
  if (found == nullptr) throw std::out_of_range("no extra property '" + std::string(key) + "'");
  return *found;
}

void ExtraProperties::clear() noexcept { entries_.reset(); }

// Compared through `as_json`, so a cleared map equals one that was never set.
bool operator==(const ExtraProperties& a, const ExtraProperties& b) { return a.as_json() == b.as_json(); }

void to_json(nlohmann::json& out, const ExtraProperties& extras) { out = extras.as_json(); }

std::ostream& operator<<(std::ostream& out, const ExtraProperties& extras) { return out << extras.as_json().dump(); }

// Each reader asks for one exact kind: nlohmann's own conversions and comparisons would take a string, a
// number or a double for a flag or an integer.

bool extra_flag(const ExtraProperties& extras, std::string_view key) {
  const nlohmann::json* held = extras.find(key);
  return held != nullptr && held->is_boolean() && held->get_ref<const nlohmann::json::boolean_t&>();
}

std::optional<std::string> extra_string(const ExtraProperties& extras, std::string_view key) {
  const nlohmann::json* held = extras.find(key);
  if (held == nullptr || !held->is_string()) return std::nullopt;
  return held->get_ref<const nlohmann::json::string_t&>();
}

std::optional<std::int64_t> extra_int(const ExtraProperties& extras, std::string_view key) {
  const nlohmann::json* held = extras.find(key);
  if (held == nullptr) return std::nullopt;
  // The unsigned test must come first, because `is_number_integer` is true for unsigned numbers
  // too and 2^63 would then be read as a negative value. Counts from `set_count` arrive here: 3
  // gives 3, 2^63 - 1 is the largest accepted and 2^63 gives none.
  if (held->is_number_unsigned()) {
    const std::uint64_t value = held->get_ref<const nlohmann::json::number_unsigned_t&>();
    if (value < (std::uint64_t{1} << 63)) return static_cast<std::int64_t>(value);
    return std::nullopt;
  }
  if (held->is_number_integer()) return held->get_ref<const nlohmann::json::number_integer_t&>();
  return std::nullopt;
}

bool extra_positive_integer(const ExtraProperties& extras, std::string_view key) {
  const nlohmann::json* held = extras.find(key);
  if (held == nullptr) return false;
  // Unsigned goes first here as well, so that 2^63, which `extra_int` refuses, still counts as
  // positive.
  if (held->is_number_unsigned()) return held->get_ref<const nlohmann::json::number_unsigned_t&>() > 0;
  if (held->is_number_integer()) return held->get_ref<const nlohmann::json::number_integer_t&>() > 0;
  return false;
}

std::optional<std::vector<std::string>> extra_strings(const ExtraProperties& extras, std::string_view key) {
  const nlohmann::json* held = extras.find(key);
  if (held == nullptr || !held->is_array()) return std::nullopt;
  std::vector<std::string> strings;
  for (const nlohmann::json& item : held->get_ref<const nlohmann::json::array_t&>()) {
    // `["a", 1, "b"]` gives `a` and `b`; an array without strings gives an empty list, not none.
    if (item.is_string()) strings.push_back(item.get_ref<const nlohmann::json::string_t&>());
  }
  return strings;
}

}  // namespace vantrel::ingest
