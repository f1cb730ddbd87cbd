#pragma once

#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "codec/json/json_reader.hpp"
#include "codec/json/json_writer.hpp"

namespace tessel::codec::json {

// Free JSON value trees are `nlohmann::json`: its objects are ordered maps, so they hold and write their
// members in byte order of the keys at every level, the form of the metadata written into a saved file.
// These are the only reader and writer of such trees where the saved forms are fixed: the writer keeps each
// number's kind (unsigned, signed, double) and writes it, the strings and the layouts as `JsonWriter` does.

void write_json_value(JsonWriter& writer, const nlohmann::json& value);
std::string to_compact_json(const nlohmann::json& value);
std::string to_pretty_json(const nlohmann::json& value);
// A free JSON value: every array and object opened counts against the reader's depth limit. A number that is
// a whole number from 0 to 2^64-1 reads as an unsigned integer, any other number (negative ones included) as
// a double; of a repeated member name the last value stays.
JsonResult<nlohmann::json> read_json_value(JsonReader& reader);

// The strings as an array of JSON strings, in their order.
nlohmann::json json_string_array(std::span<const std::string> strings);

}  // namespace tessel::codec::json
