#pragma once

// The columns of a node table handed to the engine in the column store's own form: a loader that makes
// every node of a type at once builds each column here, cell by cell from its records, and the fresh-type
// road (fresh_node_batch.hpp) installs the finished columns as they are, with no cell passing through a
// `Value` (the mixed cells of list-valued properties excepted: a `Value` is their stored form).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "datatypes/value.hpp"
#include "graph/storage/column_store/typed_column.hpp"

namespace tessel::graph::mutation {

// One named column of a node table. `dtype` is what the batch road would record for a DataFrame column of
// the same cells; the cells are of the column kind a store creates for that dtype ("String" string cells,
// "Int64" int64, "Boolean" bool, "List" and "Map" mixed).
struct NodeColumn {
  std::string name;
  datatypes::FrameColumnKind dtype = datatypes::FrameColumnKind::String;
  storage::column_store::TypedColumn cells;
};

// Text cells appended straight into one data buffer; a null cell repeats the previous end offset.
class TextColumnBuilder {
 public:
  explicit TextColumnBuilder(std::size_t rows);
  void push(std::string_view text);
  void push_null();
  bool any_value() const noexcept { return any_value_; }
  NodeColumn finish(std::string name) &&;

 private:
  storage::mapped::FilledArray<std::uint8_t> data_;
  storage::mapped::FilledArray<std::uint64_t> offsets_;
  storage::mapped::FilledArray<std::uint8_t> nulls_;
  bool any_value_ = false;
};

// Int64 or Boolean cells: one element and one null flag per row.
class FixedColumnBuilder {
 public:
  FixedColumnBuilder(datatypes::FrameColumnKind dtype, std::size_t rows);
  void push_int64(std::int64_t value);
  void push_bool(bool value);
  void push_null();
  bool any_value() const noexcept { return any_value_; }
  NodeColumn finish(std::string name) &&;

 private:
  datatypes::FrameColumnKind dtype_;
  storage::mapped::FilledArray<std::int64_t> int64s_;
  storage::mapped::FilledArray<std::uint8_t> bools_;
  storage::mapped::FilledArray<std::uint8_t> nulls_;
  bool any_value_ = false;
};

// List or map cells, each one `Value`; a null cell holds `Null`.
class ValueColumnBuilder {
 public:
  ValueColumnBuilder(datatypes::FrameColumnKind dtype, std::size_t rows);
  void push(datatypes::Value value);
  void push_null();
  NodeColumn finish(std::string name) &&;

 private:
  datatypes::FrameColumnKind dtype_;
  std::vector<datatypes::Value> values_;
};

}  // namespace tessel::graph::mutation
