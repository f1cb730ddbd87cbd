/*
 * Converts JSON into engine values in two modes that share the rules for tagged objects and
 * "$map". The strict mode stops at the first value it refuses and returns the reason, gathering
 * path segments as the recursion unwinds. The lenient mode carries on, putting a float, a null or
 * a plain map in place of what the strict mode would refuse. Query parameters go through the
 * strict mode one by one, and a failure becomes a ParamDecodeError with a readable path.
 */
#include "param/query_params.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "param/tagged_json.hpp"

namespace tessel::param {

using datatypes::PropMap;
using datatypes::Value;
using nlohmann::json;

namespace {

using Failure = std::unexpected<JsonConversionFailure>;

// Starts without segments; the enclosing containers add theirs through wrap() as the call returns.
Failure fail(ParamDecodeKind kind) { return Failure(JsonConversionFailure{kind, {}}); }

Failure wrap(JsonConversionFailure failure, std::uint64_t index) {
  failure.innermost_first.emplace_back(std::in_place_index<1>, index);
  return Failure(std::move(failure));
}

Failure wrap(JsonConversionFailure failure, const std::string& key) {
  failure.innermost_first.emplace_back(std::in_place_index<0>, key);
  return Failure(std::move(failure));
}

// Declared ahead because strict() and strict_map() call each other.
std::expected<Value, JsonConversionFailure> strict(const json& j, std::size_t depth);

// Here depth is the level of the object itself, so its members are converted one level further
// down.
std::expected<Value, JsonConversionFailure> strict_map(const json& object, std::size_t depth) {
  PropMap::Entries entries;
  entries.reserve(object.size());
  for (const auto& [key, item] : object.items()) {
    auto converted = strict(item, depth + 1);
    if (!converted) return wrap(std::move(converted.error()), key);  // param_entry_from_json
    entries.emplace_back(key, std::move(*converted));
  }
  return Value::map(PropMap::from_entries(std::move(entries)));
}

std::expected<Value, JsonConversionFailure> strict(const json& j, std::size_t depth) {
  switch (j.type()) {
    case json::value_t::null: return Value::null();
    case json::value_t::boolean: return Value::boolean(j.get<bool>());
    case json::value_t::number_integer: return Value::int64(j.get<std::int64_t>());
    case json::value_t::number_unsigned: {
      const auto u = j.get<std::uint64_t>();
      // Compared before the cast, which would turn 9223372036854775808 into a negative number.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return fail(ParamDecodeKind::IntegerOutOfRange);
      return Value::int64(static_cast<std::int64_t>(u));
    }
    case json::value_t::number_float: return Value::float64(j.get<double>());
    case json::value_t::string: return Value::string(j.get<std::string>());
    case json::value_t::array: {
      // The depth counts the enclosing containers, so at the limit scalars still convert and only
      // a further array or object is refused.
      if (depth >= kMaxJsonNesting) return fail(ParamDecodeKind::NestingTooDeep);
      Value::List list;
      list.reserve(j.size());
      for (std::size_t i = 0; i < j.size(); ++i) {
        auto converted = strict(j[i], depth + 1);
        if (!converted) return wrap(std::move(converted.error()), std::uint64_t{i});
        list.push_back(std::move(*converted));
      }
      return Value::list(std::move(list));
    }
    case json::value_t::object: {
      if (depth >= kMaxJsonNesting) return fail(ParamDecodeKind::NestingTooDeep);
      // A lone "$map" member holding an object marks an explicit map: the inner object skips the
      // tag test, so keys that look like a tag stay ordinary entries. The wrapper adds neither
      // depth nor a path segment, so a failure under its key "a" is named ".a". With another
      // payload, as in {"$map": 3}, the object goes on to the tag test.
      if (j.size() == 1) {
        const auto it = j.find("$map");
        if (it != j.end() && it->is_object()) return strict_map(*it, depth);
      }
      TaggedOutcome tagged = value_from_tagged_object(j);
      if (auto* v = std::get_if<Value>(&tagged)) return std::move(*v);
      // A recognised tag with a bad payload fails here; an object that is not tagged falls through
      // and becomes an ordinary map.
      if (std::holds_alternative<InvalidTaggedPayload>(tagged)) return fail(ParamDecodeKind::InvalidTaggedPayload);
      return strict_map(j, depth);
    }
    default: return Value::null();  // binary and discarded values do not arise from JSON text
  }
}

Value lenient(const json& j, std::size_t depth);

Value lenient_map(const json& object, std::size_t depth) {
  PropMap::Entries entries;
  entries.reserve(object.size());
  for (const auto& [key, item] : object.items()) entries.emplace_back(key, lenient(item, depth + 1));
  return Value::map(PropMap::from_entries(std::move(entries)));
}

Value lenient(const json& j, std::size_t depth) {
  switch (j.type()) {
    case json::value_t::number_unsigned: {
      const auto u = j.get<std::uint64_t>();
      // Too large for int64, the integer becomes the nearest double and may lose low digits:
      // 18446744073709551615 turns into 18446744073709551616.0.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return Value::float64(static_cast<double>(u));
      return Value::int64(static_cast<std::int64_t>(u));
    }
    case json::value_t::number_float: {
      const double d = j.get<double>();
      return std::isfinite(d) ? Value::float64(d) : Value::null();
    }
    case json::value_t::array: {
      // A container at the limit is replaced by null as a whole, while its siblings keep their
      // values.
      if (depth >= kMaxJsonNesting) return Value::null();
      Value::List list;
      list.reserve(j.size());
      for (const json& item : j) list.push_back(lenient(item, depth + 1));
      return Value::list(std::move(list));
    }
    case json::value_t::object: {
      if (depth >= kMaxJsonNesting) return Value::null();
      if (j.size() == 1) {
        const auto it = j.find("$map");
        if (it != j.end() && it->is_object()) return lenient_map(*it, depth);
      }
      TaggedOutcome tagged = value_from_tagged_object(j);
      if (auto* v = std::get_if<Value>(&tagged)) return std::move(*v);
      // Also taken for a tag with an invalid payload, which is kept as a plain map with the tag
      // key as an entry.
      return lenient_map(j, depth);
    }
    default: {
      auto v = strict(j, depth);  // scalars convert alike in both modes
      return v ? std::move(*v) : Value::null();
    }
  }
}

}  // namespace

std::string JsonConversionFailure::path_text() const {
  std::string path = "$";
  // Segments were added from the failing value outwards, so the reverse walk puts the root first:
  // 3 followed by "ids" gives "$.ids[3]".
  for (auto it = innermost_first.rbegin(); it != innermost_first.rend(); ++it) append_path_segment(path, *it);
  return path;
}

std::expected<Value, JsonConversionFailure> value_try_from_json(const json& j) { return strict(j, 0); }

Value value_from_json(const json& j) { return lenient(j, 0); }

std::expected<QueryParams, ParamDecodeError> params_from_json_object(const json& object) {
  QueryParams params;
  // Anything but an object, null included, gives an empty set of parameters and no error.
  if (!object.is_object()) return params;
  params.reserve(object.size());
  for (const auto& [name, item] : object.items()) {
    // Starts at depth 1 because the parameter object is itself a level of nesting.
    auto converted = strict(item, 1);
    if (!converted) {
      JsonConversionFailure failure = std::move(converted.error());
      // strict() does not know the parameter's name, so it is added last, as the outermost
      // segment, before the path text is built.
      failure.innermost_first.emplace_back(std::in_place_index<0>, name);
      return std::unexpected(ParamDecodeError{failure.path_text(), failure.kind});
    }
    params.insert_or_assign(name, std::move(*converted));
  }
  return params;
}

}  // namespace tessel::param
