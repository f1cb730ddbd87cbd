#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "codec/json/json_reader.hpp"
#include "codec/json/json_writer.hpp"
#include "datatypes/value.hpp"
#include "graph/tables/property_shape_fwd.hpp"

namespace tessel::graph::tables {

// The scalar a shape asks for at a leaf; every scalar also accepts Null.
enum class ShapeScalar : std::uint8_t { String, Integer, Float, Boolean, DateTime };

struct PropertyShape;

struct ShapeMapEntry;

// The declared shape of a list or map property (or, nested inside one, of a scalar). Shapes are plain values:
// copying one copies its nested shapes.
struct PropertyShape {
  struct List {
    std::shared_ptr<const PropertyShape> element;
  };
  using Map = std::map<std::string, ShapeMapEntry, std::less<>>;

  std::variant<List, Map, ShapeScalar> node;

  static PropertyShape list(PropertyShape element);
  static PropertyShape map(Map entries);
  static PropertyShape scalar(ShapeScalar scalar) { return PropertyShape{scalar}; }

  // "list<...>", "map{key: shape!, ...}" in key order, or the scalar's name.
  std::string to_text() const;

  // Writes the persisted form: {"List": shape}, {"Map": {key: [shape, required]}}, {"Scalar": name}.
  void serialize(codec::json::JsonWriter& writer) const;
  // The scalar of a persisted name ("String", ..., "DateTime"), or the unknown-variant error.
  static codec::json::JsonResult<ShapeScalar> deserialize_scalar_variant(const codec::json::JsonReader& reader,
                                                                         std::string_view name);

  friend bool operator==(const PropertyShape& a, const PropertyShape& b);
};

struct ShapeMapEntry {
  PropertyShape shape;
  bool required = false;
  friend bool operator==(const ShapeMapEntry&, const ShapeMapEntry&) = default;
};

// None when the text is not a shape expression (it must begin "list<" or "map{" once trimmed), the shape,
// or the parse error ("property shape: ...").
std::expected<std::optional<PropertyShape>, std::string> parse_property_shape(std::string_view text);

// Checks a value against a shape; the message names the first offending path.
std::expected<void, std::string> check_property_shape(const PropertyShape& shape, std::string_view path,
                                                      const datatypes::Value& value);

// Reads one persisted shape.
codec::json::JsonResult<PropertyShape> json_read_property_shape(codec::json::JsonReader& reader);


inline constexpr char kShapeKeySeparator = '\x1F';
std::string property_shape_key(std::string_view node_type, std::string_view property);

// Reads the value of the metadata member `property_shapes` (a repeated key keeps the last shape).
codec::json::JsonResult<PropertyShapes> json_read_property_shapes(codec::json::JsonReader& reader);
// Writes the member `property_shapes`, only when there are shapes.
void json_pretty_field_property_shapes(codec::json::JsonWriter& writer, const PropertyShapes& shapes);

}  // namespace tessel::graph::tables
