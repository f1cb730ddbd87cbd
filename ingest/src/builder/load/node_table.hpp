#pragma once

// A node table planned column by column from a record list: each column is built later in one pass over the
// records (one cell per record), straight into the column store's own form, so texts are appended once into
// the column's buffer and never held as cells of their own. The columns of all tables of a load are built
// side by side and go to the engine's fresh-type road whole.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/engine/batch_writes.hpp"

namespace vantrel::ingest::load {

using tessel::graph::engine::FreshNodeTable;
using tessel::graph::engine::NodeColumn;

// A node table whose columns are still to be built, in table order. Its column builders refer to the records
// and to whatever their cell functions refer to: a plan is built while those live.
struct NodeTablePlan {
  std::string id_field;
  std::string title_field;
  // A builder may answer no column: the table then has none of that name (a column whose presence depends on
  // a lookup that is built with the columns, beside the others).
  std::vector<std::function<std::optional<NodeColumn>()>> columns;
  // The columns (by position) that are the costliest of a plan: those whose builders first build a lookup of
  // their own, and those that write each cell's text anew. They are started before every other column, so that
  // the longest build does not begin last.
  std::vector<std::size_t> early_columns;
};

// The tables' columns built on up to `threads` threads at once, the early columns of every table first, then
// the others; the tables keep their columns in plan order. A fault
// raised by a column builder is raised again on the calling thread once every column has been tried.
std::vector<FreshNodeTable> build_node_tables(std::vector<NodeTablePlan> plans, unsigned threads);
// One table's columns, built one after another.
FreshNodeTable build_node_table(NodeTablePlan plan);

class NodeTableBuilder {
 public:
  NodeTableBuilder(std::string_view id_field, std::string_view title_field);

  // `cell` (a function or a member pointer) answers a text, an optional text or a view of one.
  template <class Record, class Cell>
  void text(std::string_view name, std::span<const Record> records, Cell cell) {
    column(name, records, cell, [](std::size_t rows) { return tessel::graph::engine::TextColumnBuilder(rows); },
           [](auto& column, const auto& value) { push(column, value); });
  }
  // As `text`, for a column whose cells are texts `cell` writes anew (a list's JSON): it is started early.
  template <class Record, class Cell>
  void written_text(std::string_view name, std::span<const Record> records, Cell cell) {
    plan_.early_columns.push_back(plan_.columns.size());
    text(name, records, cell);
  }
  // `cell` answers an integer or an optional one.
  template <class Record, class Cell>
  void integer(std::string_view name, std::span<const Record> records, Cell cell) {
    const auto make = [](std::size_t rows) {
      return tessel::graph::engine::FixedColumnBuilder(tessel::datatypes::FrameColumnKind::Int64, rows);
    };
    column(name, records, cell, make, [](auto& column, std::optional<std::int64_t> value) { push_int(column, value); });
  }
  // `cell` answers a flag or an optional one.
  template <class Record, class Cell>
  void boolean(std::string_view name, std::span<const Record> records, Cell cell) {
    const auto make = [](std::size_t rows) {
      return tessel::graph::engine::FixedColumnBuilder(tessel::datatypes::FrameColumnKind::Boolean, rows);
    };
    column(name, records, cell, make, [](auto& column, std::optional<bool> value) { push_bool(column, value); });
  }

  // A flag column that `decide` may leave out. `decide()` runs with the other column builds and answers the
  // column's cell function (taking a record, answering an optional flag), or none when the table has no such
  // column; what it builds to decide lives as long as that function.
  template <class Record, class Decide>
  void boolean_if_decided(std::string_view name, std::span<const Record> records, Decide decide) {
    plan_.early_columns.push_back(plan_.columns.size());
    plan_.columns.push_back([name, records, decide]() -> std::optional<NodeColumn> {
      auto cell = decide();
      if (!cell) return std::nullopt;
      tessel::graph::engine::FixedColumnBuilder column(tessel::datatypes::FrameColumnKind::Boolean, records.size());
      for (const Record& record : records) push_bool(column, (*cell)(record));
      return std::move(column).finish(std::string(name));
    });
  }

  NodeTablePlan finish() && { return std::move(plan_); }

 private:
  // A column built later: `make` gives an empty column builder for the row count, `push` appends one cell.
  template <class Record, class Cell, class Make, class Push>
  void column(std::string_view name, std::span<const Record> records, Cell cell, Make make, Push push) {
    plan_.columns.push_back([name, records, cell, make, push]() -> std::optional<NodeColumn> {
      auto column = make(records.size());
      for (const Record& record : records) push(column, std::invoke(cell, record));
      return std::move(column).finish(std::string(name));
    });
  }

  static void push(tessel::graph::engine::TextColumnBuilder& column, std::string_view text) { column.push(text); }
  template <class Text>
  static void push(tessel::graph::engine::TextColumnBuilder& column, const std::optional<Text>& text) {
    if (text) {
      column.push(*text);
    } else {
      column.push_null();
    }
  }
  static void push_int(tessel::graph::engine::FixedColumnBuilder& column, std::optional<std::int64_t> value);
  static void push_bool(tessel::graph::engine::FixedColumnBuilder& column, std::optional<bool> value);

  NodeTablePlan plan_;
};

}  // namespace vantrel::ingest::load
