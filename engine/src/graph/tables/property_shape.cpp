/*
 * Moves declared property shapes between expression text, a PropertyShape tree and persisted JSON,
 * and checks values against the tree. Text goes through decode_utf8 and a prefix test before
 * ShapeParser walks it by recursive descent, and to_text prints a tree back. serialize and
 * json_read_property_shape mirror each other, so a change to the persisted layout has to be made
 * in both. check_property_shape descends shape and value together, growing a path for its message.
 * Failures come back through std::expected, and the first one ends the work.
 */
#include "graph/tables/property_shape.hpp"

#include <unicode/uchar.h>

#include <array>
#include <cstdio>

#include "codec/json/record_reader.hpp"
#include "text/unicode_text.hpp"

namespace tessel::graph::tables {
namespace {

using codec::json::JsonReader;
using codec::json::JsonResult;
using datatypes::Value;
using datatypes::ValueKind;

// The order must match the enumerators of ShapeScalar: serialize indexes this table by enumerator,
// and deserialize_scalar_variant casts the found index back. Reordering one side alone would make
// stored names read back as other scalars.
constexpr std::array<std::string_view, 5> kScalarVariants{"String", "Integer", "Float", "Boolean", "DateTime"};
// Used just to list the accepted names in the unknown-variant error; json_read_property_shape
// picks its branch by its own string comparisons, so a new variant needs both places.
constexpr std::array<std::string_view, 3> kShapeVariants{"List", "Map", "Scalar"};
// Deeper shape texts are refused rather than risking the stack: no declared property nests this far.
constexpr std::size_t kMaxShapeDepth = 128;

// These are the names of the expression language, not the persisted ones ("datetime" here,
// "DateTime" in JSON). Each is also a name ShapeParser accepts, so a printed scalar parses back to
// itself.
std::string_view scalar_text(ShapeScalar scalar) {
  switch (scalar) {
    case ShapeScalar::String: return "string";
    case ShapeScalar::Integer: return "integer";
    case ShapeScalar::Float: return "float";
    case ShapeScalar::Boolean: return "boolean";
    case ShapeScalar::DateTime: return "datetime";
  }
  return "";
}

// Matching is strict about number kinds: an Int64 does not satisfy a float shape. Null is not
// accepted here; check_property_shape lets it through before asking.
bool scalar_accepts(ShapeScalar scalar, ValueKind kind) {
  switch (scalar) {
    case ShapeScalar::String: return kind == ValueKind::String;
    case ShapeScalar::Integer: return kind == ValueKind::Int64 || kind == ValueKind::UniqueId;
    case ShapeScalar::Float: return kind == ValueKind::Float64;
    case ShapeScalar::Boolean: return kind == ValueKind::Boolean;
    case ShapeScalar::DateTime:
      return kind == ValueKind::DateTime || kind == ValueKind::Timestamp || kind == ValueKind::ZonedDateTime;
  }
  return false;
}

// Decodes UTF-8 into code points; a malformed byte stands for U+FFFD.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the sequence length. A stray continuation byte such as
    // 0x80 matches none of the patterns and gets 0, which marks it malformed.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    // The length test comes before the loop so that a sequence cut off by the end of the text is
    // never read past its last byte.
    bool ok = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      ok = (next & 0xC0) == 0x80;
      // Each continuation byte adds six bits: for C3 A9, 0x03 shifted by six is 0xC0, and 0x29
      // makes it U+00E9.
      cp = (cp << 6) | (next & 0x3F);
    }
    // Skips just one byte, so decoding picks up again at the next valid lead. E2 82 41 yields
    // U+FFFD, U+FFFD and then 'A', rather than losing the 'A'.
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += length;
  }
  return out;
}

// The inverse of the decoding above, with the byte count chosen by range. U+20AC falls in the
// third range and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string encode_utf8(std::u32string_view chars) {
  std::string out;
  for (char32_t c : chars) append_utf8(out, c);
  return out;
}

bool is_white_space(char32_t c) { return text::is_unicode_white_space(c); }

// Decides where type names and map keys end. Keys have no quoted form in the expression language,
// so a key written there can hold only these characters.
bool is_name_char(char32_t c) { return c == U'_' || text::is_alphanumeric(c); }

// A character as a character literal shows it: quotes and backslashes escaped, NUL as \0, other
// non-printable characters as \u{hex}.
std::string char_literal(char32_t c) {
  std::string out = "'";
  if (c == U'\'' || c == U'\\') {
    out += '\\';
    append_utf8(out, c);
  } else if (c == 0) {
    out += "\\0";
  } else {
    const auto category = u_charType(static_cast<UChar32>(c));
    const bool printable = category != U_CONTROL_CHAR && category != U_FORMAT_CHAR && category != U_SURROGATE &&
                           category != U_PRIVATE_USE_CHAR && category != U_UNASSIGNED &&
                           category != U_LINE_SEPARATOR && category != U_PARAGRAPH_SEPARATOR;
    if (printable) {
      append_utf8(out, c);
    } else {
      // Large enough for the longest result: three characters of prefix, eight hex digits, the
      // closing brace and the terminator make 13.
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out + "'";
}

// Recursive descent over code points with a single cursor, pos_, that only moves forward. Each
// step leaves it just past what it consumed, so shape must run before rest, which then tells
// whether anything was left over.
class ShapeParser {
 public:
  explicit ShapeParser(std::u32string chars) : chars_(std::move(chars)) {}

  // The outermost shape has depth 0 and each list element or map value adds one. A scalar inside
  // 128 lists sits at depth 128 and is accepted; one more list is refused before the recursion
  // goes further.
  std::expected<PropertyShape, std::string> shape(std::size_t depth) {
    if (depth > kMaxShapeDepth) {
      return std::unexpected("property shape: nesting deeper than " + std::to_string(kMaxShapeDepth) + " levels");
    }
    skip_ws();
    // The name may be empty when the next character cannot start one; that falls through to the
    // unknown type error, so "list<>" reports unknown type ''.
    const std::u32string name = read_name();
    if (name == U"map") return map(depth);
    if (name == U"list") {
      // expect skips white space first, so a nested "list <int>" is accepted, although the
      // outermost shape must have its bracket directly after the name.
      if (auto open = expect(U'<'); !open) return std::unexpected(open.error());
      auto element = shape(depth + 1);
      if (!element) return element;
      if (auto close = expect(U'>'); !close) return std::unexpected(close.error());
      return PropertyShape::list(std::move(*element));
    }
    // Aliases are not remembered: "str" prints back as "string", and "date" and "datetime" become
    // the same scalar.
    if (name == U"str" || name == U"string") return PropertyShape::scalar(ShapeScalar::String);
    if (name == U"int" || name == U"integer") return PropertyShape::scalar(ShapeScalar::Integer);
    if (name == U"float") return PropertyShape::scalar(ShapeScalar::Float);
    if (name == U"bool" || name == U"boolean") return PropertyShape::scalar(ShapeScalar::Boolean);
    if (name == U"date" || name == U"datetime") return PropertyShape::scalar(ShapeScalar::DateTime);
    return std::unexpected("property shape: unknown type '" + encode_utf8(name) +
                           "' (accepted: string, int, float, bool, date, list<...>, map{...})");
  }

  // The text left after white space, or empty when the whole text was one shape.
  std::string rest() {
    skip_ws();
    return encode_utf8(std::u32string_view(chars_).substr(pos_));
  }

 private:
  // Reads the entries after the name "map". The closing brace is looked for before each entry, so
  // both "map{}" and a comma after the last entry are accepted.
  std::expected<PropertyShape, std::string> map(std::size_t depth) {
    if (auto open = expect(U'{'); !open) return std::unexpected(open.error());
    PropertyShape::Map entries;
    while (true) {
      skip_ws();
      if (pos_ < chars_.size() && chars_[pos_] == U'}') {
        ++pos_;
        return PropertyShape::map(std::move(entries));
      }
      skip_ws();
      const std::string key = encode_utf8(read_name());
      // This also ends the loop on unclosed text: at the end of input read_name returns nothing,
      // so "map{a: int" stops here instead of looping.
      if (key.empty()) return std::unexpected("property shape: expected a key name in map{...}");
      if (auto colon = expect(U':'); !colon) return std::unexpected(colon.error());
      auto value = shape(depth + 1);
      if (!value) return value;
      // The required mark belongs after the value's shape, not after the key, as in "map{id:
      // int!}".
      skip_ws();
      bool required = false;
      if (pos_ < chars_.size() && chars_[pos_] == U'!') {
        ++pos_;
        required = true;
      }
      // Without this test emplace would silently keep the first entry and drop the second.
      if (entries.contains(key)) return std::unexpected("property shape: duplicate key '" + key + "'");
      entries.emplace(key, ShapeMapEntry{std::move(*value), required});
      skip_ws();
      if (pos_ < chars_.size() && chars_[pos_] == U',') ++pos_;
    }
  }

  // Consumes the character only on a match; otherwise the cursor stays on the offending one. The
  // message reads like "expected '<', found Some('{')", or ends in None when the text has run out.
  std::expected<void, std::string> expect(char32_t wanted) {
    skip_ws();
    std::string expected_text = "property shape: expected '";
    append_utf8(expected_text, wanted);
    expected_text += "', found ";
    if (pos_ >= chars_.size()) return std::unexpected(expected_text + "None");
    const char32_t found = chars_[pos_];
    if (found != wanted) return std::unexpected(expected_text + "Some(" + char_literal(found) + ")");
    ++pos_;
    return {};
  }

  void skip_ws() {
    while (pos_ < chars_.size() && is_white_space(chars_[pos_])) ++pos_;
  }

  // Does not skip white space itself, so callers do that first. An empty result means no name
  // starts here, and it is left to the caller to report.
  std::u32string read_name() {
    const std::size_t start = pos_;
    while (pos_ < chars_.size() && is_name_char(chars_[pos_])) ++pos_;
    return chars_.substr(start, pos_ - start);
  }

  std::u32string chars_;
  std::size_t pos_ = 0;
};

std::string kind_name(const Value& value) { return std::string(datatypes::value_kind_name(value.kind())); }

}  // namespace

// The element is held by pointer because a PropertyShape cannot contain itself. Copies of a list
// share that element, and its constness keeps one copy from changing another. The other functions
// dereference the pointer without a test, so a List must always hold an element.
PropertyShape PropertyShape::list(PropertyShape element) {
  return PropertyShape{List{std::make_shared<const PropertyShape>(std::move(element))}};
}

PropertyShape PropertyShape::map(Map entries) { return PropertyShape{std::move(entries)}; }

// Lists compare by the content of their elements, since equal shapes built separately hold
// different pointers. The index test comes first so that the std::get calls on b find the same
// alternative. Map equality recurses through ShapeMapEntry and includes the required flag.
bool operator==(const PropertyShape& a, const PropertyShape& b) {
  if (a.node.index() != b.node.index()) return false;
  if (const auto* list = std::get_if<PropertyShape::List>(&a.node)) {
    return *list->element == *std::get<PropertyShape::List>(b.node).element;
  }
  if (const auto* map = std::get_if<PropertyShape::Map>(&a.node)) return *map == std::get<PropertyShape::Map>(b.node);
  return std::get<ShapeScalar>(a.node) == std::get<ShapeScalar>(b.node);
}

// Map keys come out in sorted order whatever order they were declared in: "map{b: int, a: str!}"
// prints as "map{a: string!, b: integer}".
std::string PropertyShape::to_text() const {
  if (const auto* list = std::get_if<List>(&node)) return "list<" + list->element->to_text() + ">";
  if (const auto* map = std::get_if<Map>(&node)) {
    std::string out = "map{";
    bool first = true;
    for (const auto& [key, entry] : *map) {
      if (!first) out += ", ";
      first = false;
      out += key + ": " + entry.shape.to_text();
      if (entry.required) out += '!';
    }
    return out + "}";
  }
  return std::string(scalar_text(std::get<ShapeScalar>(node)));
}

std::expected<std::optional<PropertyShape>, std::string> parse_property_shape(std::string_view text) {
  std::u32string chars = decode_utf8(text);
  std::size_t begin = 0;
  std::size_t end = chars.size();
  while (begin < end && is_white_space(chars[begin])) ++begin;
  while (end > begin && is_white_space(chars[end - 1])) --end;
  std::u32string trimmed = chars.substr(begin, end - begin);
  // Separates text that is no shape expression from a faulty one. "string" gives an empty
  // optional, while "list<foo>" passes this test and fails in the parser with an error.
  if (!trimmed.starts_with(U"list<") && !trimmed.starts_with(U"map{")) return std::optional<PropertyShape>();
  ShapeParser parser(std::move(trimmed));
  auto shape = parser.shape(0);
  if (!shape) return std::unexpected(shape.error());
  // The parser stops after one complete shape, so "list<int>>" would otherwise pass with its last
  // ">" ignored.
  if (std::string rest = parser.rest(); !rest.empty()) {
    return std::unexpected("property shape: unexpected trailing input at '" + rest + "'");
  }
  return std::optional(std::move(*shape));
}

// Recurses through shape and value in step and stops at the first mismatch. The path grows on the
// way down, so a wrong name in the second map of a list property "p" is reported at "p[1].name".
std::expected<void, std::string> check_property_shape(const PropertyShape& shape, std::string_view path,
                                                      const Value& value) {
  if (const auto* scalar = std::get_if<ShapeScalar>(&shape.node)) {
    // Null passes for scalars alone; the list and map branches below refuse it as a wrong kind.
    if (value.is_null() || scalar_accepts(*scalar, value.kind())) return {};
    return std::unexpected(std::string(path) + ": expected " + std::string(scalar_text(*scalar)) + ", got " +
                           kind_name(value));
  }
  if (const auto* list = std::get_if<PropertyShape::List>(&shape.node)) {
    if (!value.is(ValueKind::List)) return std::unexpected(std::string(path) + ": expected a list, got " + kind_name(value));
    const auto& elements = value.as_list();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const std::string element_path = std::string(path) + "[" + std::to_string(i) + "]";
      if (auto checked = check_property_shape(*list->element, element_path, elements[i]); !checked) return checked;
    }
    return {};
  }
  const auto& declared = std::get<PropertyShape::Map>(shape.node);
  if (!value.is(ValueKind::Map)) return std::unexpected(std::string(path) + ": expected a map, got " + kind_name(value));
  const datatypes::PropMap& map = value.as_map();
  for (const auto& [key, entry] : declared) {
    const std::string key_path = std::string(path) + "." + key;
    const Value* held = map.get(key);
    // For a required key a null counts as missing. An absent optional key is skipped, but one
    // holding null goes on to the check below, where its shape decides.
    if (held == nullptr || (held->is_null() && entry.required)) {
      if (entry.required) return std::unexpected(key_path + ": required key is missing");
      continue;
    }
    if (auto checked = check_property_shape(entry.shape, key_path, *held); !checked) return checked;
  }
  // The declared shape is closed, so undeclared keys are refused. This pass runs last, which means
  // a missing or mistyped declared key is reported ahead of an extra one.
  for (const auto& [key, held] : map) {
    if (!declared.contains(key)) {
      return std::unexpected(std::string(path) + "." + key + ": key is not in the declared shape (" + shape.to_text() +
                             ")");
    }
  }
  return {};
}

// Each shape becomes an object with one member, whose key names the variant. "map{a: int!}" is
// written as {"Map": {"a": [{"Scalar": "Integer"}, true]}}.
void PropertyShape::serialize(codec::json::JsonWriter& writer) const {
  writer.begin_object();
  if (const auto* list = std::get_if<List>(&node)) {
    writer.key("List");
    list->element->serialize(writer);
  } else if (const auto* map = std::get_if<Map>(&node)) {
    writer.key("Map");
    writer.begin_object();
    for (const auto& [key, entry] : *map) {
      writer.key(key);
      writer.begin_array();
      entry.shape.serialize(writer);
      writer.boolean(entry.required);
      writer.end_array();
    }
    writer.end_object();
  } else {
    writer.key("Scalar");
    writer.string(kScalarVariants[static_cast<std::size_t>(std::get<ShapeScalar>(node))]);
  }
  writer.end_object();
}

JsonResult<ShapeScalar> PropertyShape::deserialize_scalar_variant(const JsonReader& reader, std::string_view name) {
  for (std::size_t i = 0; i < kScalarVariants.size(); ++i) {
    if (kScalarVariants[i] == name) return static_cast<ShapeScalar>(i);
  }
  return std::unexpected(codec::json::unknown_variant(reader, name, kScalarVariants));
}

// Reads the variant name, then the value that variant calls for, and finally requires the object
// to end. Nested shapes recurse on the same reader, so each call must consume its shape
// completely, closing brace included.
JsonResult<PropertyShape> json_read_property_shape(JsonReader& reader) {
  if (reader.peek() == codec::json::JsonToken::String) {
    // Every variant carries data, so a bare name is the wrong kind of value.
    return std::unexpected(reader.invalid_type("enum PropertyShape"));
  }
  if (auto begun = reader.begin_object("enum PropertyShape"); !begun) return std::unexpected(begun.error());
  auto variant = reader.next_key();
  if (!variant) return std::unexpected(variant.error());
  // An empty object names no variant and is refused.
  if (!*variant) return std::unexpected(reader.error("invalid type: map, expected enum PropertyShape"));
  std::optional<PropertyShape> shape;
  if (**variant == "List") {
    auto element = json_read_property_shape(reader);
    if (!element) return element;
    shape = PropertyShape::list(std::move(*element));
  } else if (**variant == "Scalar") {
    auto name = reader.read_string();
    if (!name) return std::unexpected(name.error());
    auto scalar = PropertyShape::deserialize_scalar_variant(reader, *name);
    if (!scalar) return std::unexpected(scalar.error());
    shape = PropertyShape::scalar(*scalar);
  } else if (**variant == "Map") {
    PropertyShape::Map entries;
    auto done = codec::json::read_map(reader, [&](std::string key) -> JsonResult<void> {
      // Each entry is the pair [shape, required].
      if (auto begun = reader.begin_array("a tuple of size 2"); !begun) return begun;
      // Advances to the next tuple element and reports a short array by the number of elements
      // found: [shape] alone gives "invalid length 1".
      const auto element = [&](std::size_t index) -> JsonResult<void> {
        auto more = reader.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) return std::unexpected(reader.error("invalid length " + std::to_string(index) + ", expected a tuple of size 2"));
        return {};
      };
      if (auto first = element(0); !first) return first;
      auto nested = json_read_property_shape(reader);
      if (!nested) return std::unexpected(nested.error());
      if (auto second = element(1); !second) return second;
      auto required = reader.read_bool();
      if (!required) return std::unexpected(required.error());
      // Asking for a third element is also what moves the reader past the closing bracket, so the
      // step is needed even for a well-formed pair.
      auto end = reader.next_element();
      if (!end) return std::unexpected(end.error());
      if (*end) return std::unexpected(reader.error_here("trailing characters"));
      ShapeMapEntry entry{std::move(*nested), *required};
      // A repeated key keeps its last entry here, whereas the text parser refuses duplicates.
      entries.insert_or_assign(std::move(key), std::move(entry));
      return {};
    });
    if (!done) return std::unexpected(done.error());
    shape = PropertyShape::map(std::move(entries));
  } else {
    return std::unexpected(codec::json::unknown_variant(reader, **variant, kShapeVariants));
  }
  // Consumes the closing brace and refuses a second variant in the same object. Every branch that
  // gets this far has filled shape.
  auto end = reader.next_key();
  if (!end) return std::unexpected(end.error());
  if (*end) return std::unexpected(reader.error("invalid type: map, expected enum PropertyShape"));
  return std::move(*shape);
}

// The separator keeps different pairs apart: without it ("ab", "c") and ("a", "bc") would both
// give "abc".
std::string property_shape_key(std::string_view node_type, std::string_view property) {
  std::string key;
  key.reserve(node_type.size() + 1 + property.size());
  key.append(node_type);
  key += kShapeKeySeparator;
  key.append(property);
  return key;
}

// Keys are stored exactly as read, not split into type and property, and one bad shape fails the
// whole read.
JsonResult<PropertyShapes> json_read_property_shapes(JsonReader& reader) {
  PropertyShapes shapes;
  auto done = codec::json::read_map(reader, [&](std::string key) -> JsonResult<void> {
    auto shape = json_read_property_shape(reader);
    if (!shape) return std::unexpected(shape.error());
    shapes.insert_or_assign(std::move(key), std::move(*shape));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return shapes;
}

// Writes a key and its value but no enclosing object, so the caller must have one open.
void json_pretty_field_property_shapes(codec::json::JsonWriter& writer, const PropertyShapes& shapes) {
  if (shapes.empty()) return;
  writer.key("property_shapes");
  writer.begin_object();
  for (const auto& [key, shape] : shapes) {
    writer.key(key);
    shape.serialize(writer);
  }
  writer.end_object();
}

}  // namespace tessel::graph::tables
