#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "parsers/records/owned_json.hpp"

namespace vantrel::ingest {

// The extra-property map of function and class records (and of a project manifest): property name to JSON
// value, the keys in ascending byte order as every reader of these maps expects. Setting a key that is already
// there replaces its value. The parsers write only through the typed setters below, so none of them needs the
// full JSON header.
class ExtraProperties {
 public:
  ExtraProperties() = default;
  // The entries of a table of expected properties; the first of two entries under one key is kept.
  ExtraProperties(std::initializer_list<std::pair<const std::string, nlohmann::json>> entries);

  // Any JSON value, for the code that holds nlohmann's full header.
  void set_json(std::string_view key, nlohmann::json value);
  void set_flag(std::string_view key, bool value);
  void set_text(std::string_view key, std::string value);
  // An unsigned JSON number, as counts and depths are stored.
  void set_count(std::string_view key, std::uint64_t value);
  // A JSON array of strings, in the order given.
  void set_texts(std::string_view key, std::vector<std::string> values);

  bool empty() const;
  bool contains(std::string_view key) const;
  // The value under `key`, or none.
  const nlohmann::json* find(std::string_view key) const;
  // The value under `key`; throws std::out_of_range when there is none.
  const nlohmann::json& at(std::string_view key) const;
  // The whole map as one JSON object (empty when nothing is set).
  const nlohmann::json& as_json() const;
  void clear() noexcept;

  // Equal when both hold the same keys with values nlohmann takes as equal.
  friend bool operator==(const ExtraProperties& a, const ExtraProperties& b);

 private:
  // Null while nothing is set, else an object of at least one entry.
  OwnedJson entries_;
};

void to_json(nlohmann::json& out, const ExtraProperties& extras);
// Written as its JSON text.
std::ostream& operator<<(std::ostream& out, const ExtraProperties& extras);

// The readers of a parse record's extra-property map.
// The boolean stored under `key`; false for anything else (a string "true" and the number 1 included).
bool extra_flag(const ExtraProperties& extras, std::string_view key);
// The string stored under `key`; none for anything else.
std::optional<std::string> extra_string(const ExtraProperties& extras, std::string_view key);
// The integer stored under `key` when it fits in 64 signed bits; none for floating-point numbers (3.0 too),
// texts, other kinds and integers of 2^63 or more.
std::optional<std::int64_t> extra_int(const ExtraProperties& extras, std::string_view key);
// Whether the value under `key` is an integer greater than zero, however large.
bool extra_positive_integer(const ExtraProperties& extras, std::string_view key);
// The string elements of the array stored under `key`, in order, the others skipped; none for anything but an
// array.
std::optional<std::vector<std::string>> extra_strings(const ExtraProperties& extras, std::string_view key);

}  // namespace vantrel::ingest
