#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "datatypes/box.hpp"
#include "datatypes/prop_map.hpp"
#include "datatypes/temporal.hpp"

namespace tessel::datatypes {

// The kinds of a value in tag order. The numbers are fixed: kind names, both orders, the hash and the
// binary form are derived from them.
enum class ValueKind : std::uint8_t {
  UniqueId = 0,
  Int64 = 1,
  Float64 = 2,
  String = 3,
  Boolean = 4,
  DateTime = 5,
  Point = 6,
  Null = 7,
  NodeRef = 8,
  Duration = 9,
  Node = 10,
  Relationship = 11,
  Path = 12,
  List = 13,
  Map = 14,
  Timestamp = 15,
  LocalTime = 16,
  Time = 17,
  ZonedDateTime = 18,
};

inline constexpr std::size_t kValueKindCount = 19;

std::string_view value_kind_name(ValueKind kind);

struct NodeValue;
struct RelValue;
struct PathValue;

// The one value type of the engine: a tagged union of 19 kinds with a fixed size. Graph elements are held
// through owning pointers so that the common kinds stay small; a map shares its entries (see PropMap).
class Value {
 public:
  using List = std::vector<Value>;
  using Storage = std::variant<std::uint32_t,    // UniqueId
                               std::int64_t,     // Int64
                               double,           // Float64
                               std::string,      // String
                               bool,             // Boolean
                               Date,             // DateTime
                               Point,            // Point
                               std::monostate,   // Null
                               std::uint32_t,    // NodeRef
                               Duration,         // Duration
                               Box<NodeValue>,   // Node
                               Box<RelValue>,    // Relationship
                               Box<PathValue>,   // Path
                               List,             // List
                               PropMap,          // Map
                               LocalDateTime,    // Timestamp
                               std::uint64_t,    // LocalTime
                               TimeWithOffset,   // Time
                               ZonedDateTime>;   // ZonedDateTime

  Value() noexcept : data_(std::in_place_index<7>) {}

  static Value null() { return Value(); }
  static Value unique_id(std::uint32_t id) { return Value(std::in_place_index<0>, id); }
  static Value int64(std::int64_t v) { return Value(std::in_place_index<1>, v); }
  static Value float64(double v) { return Value(std::in_place_index<2>, v); }
  static Value string(std::string v) { return Value(std::in_place_index<3>, std::move(v)); }
  static Value boolean(bool v) { return Value(std::in_place_index<4>, v); }
  static Value date(Date v) { return Value(std::in_place_index<5>, v); }
  static Value point(double lat, double lon) { return Value(std::in_place_index<6>, Point{lat, lon}); }
  static Value node_ref(std::uint32_t index) { return Value(std::in_place_index<8>, index); }
  static Value duration(Duration v) { return Value(std::in_place_index<9>, v); }
  static Value node(NodeValue v);
  static Value relationship(RelValue v);
  static Value path(PathValue v);
  static Value list(List v) { return Value(std::in_place_index<13>, std::move(v)); }
  static Value map(PropMap v) { return Value(std::in_place_index<14>, std::move(v)); }
  static Value timestamp(LocalDateTime v) { return Value(std::in_place_index<15>, v); }
  static Value local_time(std::uint64_t nanos) { return Value(std::in_place_index<16>, nanos); }
  static Value time(TimeWithOffset v) { return Value(std::in_place_index<17>, v); }
  static Value zoned(ZonedDateTime v) { return Value(std::in_place_index<18>, v); }

  ValueKind kind() const noexcept { return static_cast<ValueKind>(data_.index()); }
  std::uint8_t tag() const noexcept { return static_cast<std::uint8_t>(data_.index()); }
  bool is_null() const noexcept { return kind() == ValueKind::Null; }
  bool is(ValueKind k) const noexcept { return kind() == k; }

  // Payload access; the caller has checked the kind (a wrong kind is a fault of the caller).
  std::uint32_t as_unique_id() const { return std::get<0>(data_); }
  std::int64_t as_int64() const { return std::get<1>(data_); }
  double as_float64() const { return std::get<2>(data_); }
  const std::string& as_string() const { return std::get<3>(data_); }
  std::string& as_string() { return std::get<3>(data_); }
  bool as_boolean() const { return std::get<4>(data_); }
  Date as_date() const { return std::get<5>(data_); }
  const Point& as_point() const { return std::get<6>(data_); }
  std::uint32_t as_node_ref() const { return std::get<8>(data_); }
  const Duration& as_duration() const { return std::get<9>(data_); }
  const NodeValue& as_node() const { return *std::get<10>(data_); }
  const RelValue& as_relationship() const { return *std::get<11>(data_); }
  const PathValue& as_path() const { return *std::get<12>(data_); }
  const List& as_list() const { return std::get<13>(data_); }
  List& as_list() { return std::get<13>(data_); }
  const PropMap& as_map() const { return std::get<14>(data_); }
  PropMap& as_map() { return std::get<14>(data_); }
  const LocalDateTime& as_timestamp() const { return std::get<15>(data_); }
  std::uint64_t as_local_time() const { return std::get<16>(data_); }
  const TimeWithOffset& as_time() const { return std::get<17>(data_); }
  const ZonedDateTime& as_zoned() const { return std::get<18>(data_); }

  // The total order: kinds by rank first, then payloads (never across numeric kinds).
  std::weak_ordering cmp(const Value& other) const noexcept;
  // Structural equality; holds exactly when `cmp` finds the pair equal.
  bool eq(const Value& other) const noexcept;

  friend bool operator==(const Value& a, const Value& b) noexcept { return a.eq(b); }
  friend std::weak_ordering operator<=>(const Value& a, const Value& b) noexcept { return a.cmp(b); }

 private:
  template <std::size_t I, typename... Args>
  explicit Value(std::in_place_index_t<I> index, Args&&... args) : data_(index, std::forward<Args>(args)...) {}

  Storage data_;
};

struct NodeValue {
  std::uint32_t id = 0;
  std::vector<std::string> labels;
  PropMap properties;
};

// The identity a relationship had when a statement bound it: the statement's nonce and the slot's generation
// at that moment. A slot reused after a deletion carries a higher generation, so a stale value is told apart
// from the relationship that now lives there. Takes no part in a value's equality, order, hash or binary form.
struct RelIncarnation {
  std::uint64_t statement_nonce = 0;
  std::uint32_t generation = 0;
  bool operator==(const RelIncarnation&) const = default;
};

struct RelValue {
  std::uint32_t id = 0;
  std::uint32_t start_id = 0;
  std::uint32_t end_id = 0;
  std::string rel_type;
  PropMap properties;
  std::optional<RelIncarnation> incarnation;
};

struct PathValue {
  std::vector<NodeValue> nodes;
  std::vector<RelValue> rels;
};

inline Value Value::node(NodeValue v) { return Value(std::in_place_index<10>, Box<NodeValue>(std::move(v))); }
inline Value Value::relationship(RelValue v) {
  return Value(std::in_place_index<11>, Box<RelValue>(std::move(v)));
}
inline Value Value::path(PathValue v) { return Value(std::in_place_index<12>, Box<PathValue>(std::move(v))); }

// Float64 total order: every NaN above every number and equal to every NaN; 0.0 equal to -0.0.
std::weak_ordering float_total_cmp(double a, double b) noexcept;

// Whether a NaN occurs anywhere inside the value (floats, point coordinates, elements, property values).
bool value_contains_nan(const Value& value) noexcept;

}  // namespace tessel::datatypes
