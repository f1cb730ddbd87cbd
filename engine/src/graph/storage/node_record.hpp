#pragma once

#include "datatypes/value.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/storage/node_id_title.hpp"
#include "graph/storage/node_property_home.hpp"
#include "graph/storage/node_property_map.hpp"

namespace tessel::graph::storage {

// The stored data of one node on every backend. Id and title are Null when they live in the column store;
// the properties are the node's own map or its column row. Id, title and map are held out of line, so a
// record is three words and a column-backed node with its id and title in the store owns no heap block.
struct NodeRecord {
  NodeRecord() noexcept = default;
  // A node of `type` holding no id or title of its own: no value is made, moved or dropped for them.
  explicit NodeRecord(InternedKey type, NodePropertyHome home = {}) noexcept
      : node_type(type), properties(std::move(home)) {}
  NodeRecord(datatypes::Value id, datatypes::Value title, InternedKey type, NodePropertyHome home = {})
      : node_type(type), properties(std::move(home)), id_title_(std::move(id), std::move(title)) {}

  const datatypes::Value& id() const noexcept { return id_title_.id(); }
  const datatypes::Value& title() const noexcept { return id_title_.title(); }
  void set_id(datatypes::Value id) { id_title_.set_id(std::move(id)); }
  void set_title(datatypes::Value title) { id_title_.set_title(std::move(title)); }
  // The node holds an id or a title of its own (never one of a column-backed node that lives in the store).
  bool holds_id_or_title() const noexcept { return id_title_.held(); }

  const PropertyMap* property_map() const noexcept { return properties.map(); }
  PropertyMap* property_map() { return properties.map_mut(); }
  const ColumnRow* column_row() const noexcept { return properties.row(); }

  InternedKey node_type;
  NodePropertyHome properties;

 private:
  NodeIdTitle id_title_;
};

}  // namespace tessel::graph::storage
