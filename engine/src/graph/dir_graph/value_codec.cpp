#include "graph/dir_graph/value_codec.hpp"

#include <re2/re2.h>

#include "text/float_text.hpp"
#include "text/regex_first_capture.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using datatypes::ValueKind;

std::optional<std::string> stored_text(ValueCodec::StoredType type, const Value& value) {
  switch (type) {
    case ValueCodec::StoredType::Int:
      if (value.is(ValueKind::UniqueId)) return std::to_string(value.as_unique_id());
      if (value.is(ValueKind::Int64)) return std::to_string(value.as_int64());
      return std::nullopt;
    case ValueCodec::StoredType::Float:
      if (value.is(ValueKind::Float64)) return text::shortest_float(value.as_float64());
      return std::nullopt;
    case ValueCodec::StoredType::Str:
      if (value.is(ValueKind::String)) return value.as_string();
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

ValueCodec ValueCodec::prefix(std::string prefix, StoredType stored_type) {
  return ValueCodec(Prefix{std::move(prefix), stored_type});
}

ValueCodec ValueCodec::map(Table table) { return ValueCodec(std::move(table)); }

std::expected<ValueCodec, std::string> ValueCodec::regex(std::string_view match, std::string decode) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  auto compiled = std::make_shared<const re2::RE2>(re2::StringPiece(match.data(), match.size()), options);
  if (!compiled->ok()) return std::unexpected(compiled->error());
  return ValueCodec(Regex{std::move(compiled), std::move(decode)});
}

std::optional<Value> apply_value_codec(const ValueCodec& codec, const Value& value) {
  if (const auto* prefix = std::get_if<ValueCodec::Prefix>(&codec.kind_)) {
    auto text = stored_text(prefix->stored_type, value);
    if (!text) return std::nullopt;
    return Value::string(prefix->prefix + *text);
  }
  if (const auto* table = std::get_if<ValueCodec::Table>(&codec.kind_)) {
    auto found = table->find(value);
    if (found == table->end()) return std::nullopt;
    return Value::string(found->second);
  }
  const auto& regex = std::get<ValueCodec::Regex>(codec.kind_);
  if (!value.is(ValueKind::String)) return std::nullopt;
  auto shown = text::regex_first_capture(*regex.match, value.as_string(), regex.decode);
  if (!shown) return std::nullopt;
  return Value::string(std::move(*shown));
}

}  // namespace tessel::graph::dir_graph
