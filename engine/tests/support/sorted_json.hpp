#pragma once

#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "codec/json/json_reader.hpp"
#include "codec/json/json_tree.hpp"
#include "codec/json/json_writer.hpp"

namespace tessel::testing {

using JsonWrite = std::function<void(codec::json::JsonWriter&)>;

// What `write` writes, read back into a value tree (whose objects hold their keys in byte order), or the
// reader's error text.
inline codec::json::JsonResult<nlohmann::json> written_tree(const JsonWrite& write) {
  codec::json::JsonWriter writer(codec::json::JsonLayout::Compact);
  write(writer);
  const std::string text = std::move(writer).take();
  codec::json::JsonReader reader(text, false, std::numeric_limits<std::size_t>::max());
  return codec::json::read_json_value(reader);
}

// What `write` writes, in the form a `.tsl` head records it: written compact, read back into a value tree
// and printed again, so every object's keys come out in byte order.
inline std::string sorted_json_text(const JsonWrite& write) {
  auto tree = written_tree(write);
  if (!tree) return "written text does not read back: " + tree.error().text();
  return codec::json::to_compact_json(*tree);
}

// The members that `write` puts into one object, as `sorted_json_text` gives them.
inline std::string sorted_members_text(const JsonWrite& write) {
  return sorted_json_text([&](codec::json::JsonWriter& writer) {
    writer.begin_object();
    write(writer);
    writer.end_object();
  });
}

// The value of the one member `key` that `write` puts into an object, as `sorted_json_text` gives it.
inline std::string sorted_member_value_text(std::string_view key, const JsonWrite& write) {
  auto tree = written_tree([&](codec::json::JsonWriter& writer) {
    writer.begin_object();
    write(writer);
    writer.end_object();
  });
  if (!tree) return "written text does not read back: " + tree.error().text();
  const auto& members = tree->get_ref<const nlohmann::json::object_t&>();
  const auto it = members.find(key);
  if (members.size() != 1 || it == members.end()) return "not the one member `" + std::string(key) + "`";
  return codec::json::to_compact_json(it->second);
}

}  // namespace tessel::testing
