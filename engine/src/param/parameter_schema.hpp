#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The checked form of a recipe query's variable declaration: a small subset of JSON Schema, read once by
// `check_parameter_schema` and then used to check every call's variables.
namespace tessel::param {

// Declaration order is the order in which a set of types is kept and printed.
enum class ParameterType : std::uint8_t { Null, Boolean, Object, Array, Number, Integer, String };

inline constexpr std::size_t kParameterTypeCount = 7;

std::string_view parameter_type_name(ParameterType type) noexcept;
std::optional<ParameterType> parameter_type_from_name(std::string_view name) noexcept;

// A set of types kept as a bit mask, so that iteration follows the declaration order of `ParameterType`.
class ParameterTypes {
 public:
  void insert(ParameterType type) noexcept { bits_ |= bit(type); }
  bool contains(ParameterType type) const noexcept { return (bits_ & bit(type)) != 0; }
  bool empty() const noexcept { return bits_ == 0; }
  bool is_exactly(ParameterType type) const noexcept { return bits_ == bit(type); }
  // The names in set order, joined by " | ".
  std::string joined_names() const;

 private:
  static constexpr std::uint8_t bit(ParameterType type) noexcept {
    return static_cast<std::uint8_t>(1U << static_cast<unsigned>(type));
  }
  std::uint8_t bits_ = 0;
};

struct ParameterSchema {
  ParameterSchema() = default;
  ParameterSchema(const ParameterSchema&) = default;
  ParameterSchema(ParameterSchema&&) noexcept = default;
  ParameterSchema& operator=(const ParameterSchema&) = default;
  ParameterSchema& operator=(ParameterSchema&&) noexcept = default;
  // Its values are taken apart leaves first: a catalogue's schemas are let go while a refused allocation unwinds
  // too, and the library's destructor of a whole tree allocates.
  ~ParameterSchema();

  std::optional<std::uint64_t> min_items;
  std::optional<std::uint64_t> max_items;
  // Bounds keep the number form they were written in, so integer bounds compare exactly.
  std::optional<nlohmann::json> minimum;
  std::optional<nlohmann::json> maximum;
  // Never empty when present: the reader refuses an empty enumeration.
  std::optional<std::vector<nlohmann::json>> enum_values;
  std::optional<nlohmann::json> default_value;
  // Never empty: the reader requires a type.
  ParameterTypes types;
  std::map<std::string, ParameterSchema> properties;
  std::set<std::string> required;
  // Shared and immutable once read, so copies of a schema stay cheap.
  std::shared_ptr<const ParameterSchema> items;
  // Absent behaves as true.
  std::optional<bool> additional_properties;
};

enum class ParameterIssueKind : std::uint8_t {
  Missing,
  Unknown,
  WrongType,
  IntegerRange,
  Enum,
  Minimum,
  Maximum,
  MinItems,
  MaxItems,
};

// The code under which the recipe tools report an issue ("missing", "wrong_type", ...).
std::string_view parameter_issue_code(ParameterIssueKind kind) noexcept;

struct ParameterIssue {
  std::string path;
  // Begins with the path.
  std::string message;
  ParameterIssueKind kind = ParameterIssueKind::WrongType;
  bool operator==(const ParameterIssue&) const = default;
};

}  // namespace tessel::param
