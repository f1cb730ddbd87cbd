#pragma once

// A node table built column by column straight from a record list (one pass per column, one cell per record),
// each column in the column store's own form: texts are appended once into the column's buffer, never held
// as a cell of their own. The finished table goes to the engine's fresh-type road whole.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "graph/mutation/fresh_node_batch.hpp"

namespace vantrel::ingest::load {

using tessel::graph::mutation::FreshNodeTable;

class NodeTableBuilder {
 public:
  NodeTableBuilder(std::string_view id_field, std::string_view title_field);

  // `cell` (a function or a member pointer) answers a text, an optional text or a view of one.
  template <class Record, class Cell>
  void text(std::string_view name, std::span<const Record> records, Cell cell) {
    tessel::graph::mutation::TextColumnBuilder column(records.size());
    for (const Record& record : records) push(column, std::invoke(cell, record));
    add(std::move(column).finish(std::string(name)));
  }
  // `cell` answers an integer or an optional one.
  template <class Record, class Cell>
  void integer(std::string_view name, std::span<const Record> records, Cell cell) {
    tessel::graph::mutation::FixedColumnBuilder column(tessel::datatypes::FrameColumnKind::Int64, records.size());
    for (const Record& record : records) push_int(column, std::invoke(cell, record));
    add(std::move(column).finish(std::string(name)));
  }
  // `cell` answers a flag or an optional one.
  template <class Record, class Cell>
  void boolean(std::string_view name, std::span<const Record> records, Cell cell) {
    tessel::graph::mutation::FixedColumnBuilder column(tessel::datatypes::FrameColumnKind::Boolean, records.size());
    for (const Record& record : records) push_bool(column, std::invoke(cell, record));
    add(std::move(column).finish(std::string(name)));
  }

  FreshNodeTable finish() && { return std::move(table_); }

 private:
  static void push(tessel::graph::mutation::TextColumnBuilder& column, std::string_view text) { column.push(text); }
  template <class Text>
  static void push(tessel::graph::mutation::TextColumnBuilder& column, const std::optional<Text>& text) {
    if (text) {
      column.push(*text);
    } else {
      column.push_null();
    }
  }
  static void push_int(tessel::graph::mutation::FixedColumnBuilder& column, std::optional<std::int64_t> value);
  static void push_bool(tessel::graph::mutation::FixedColumnBuilder& column, std::optional<bool> value);
  void add(tessel::graph::mutation::NodeColumn column);

  FreshNodeTable table_;
};

}  // namespace vantrel::ingest::load
