/*
 * Reads a batch row's id, title and other cells, so that special column names resolve the same way
 * throughout.
 */
#include "graph/mutation/batch_columns.hpp"

namespace tessel::graph::mutation {

using datatypes::Value;

Value BatchColumns::title_of(const datatypes::DataFrame& frame, std::size_t row) const {
  // Once resolved titles exist the title cell is not consulted, and a row past their end has a
  // Null title.
  if (resolved_titles) return row < resolved_titles->size() ? (*resolved_titles)[row] : Value::null();
  return frame.cell_at(title_position, row).value_or(Value::null());
}

std::optional<Value> BatchColumns::value_by_column(const datatypes::DataFrame& frame, std::size_t row,
                                                   std::string_view name) const {
  if (name == "id" || name == id_name) return frame.cell_at(id_position, row);
  // A Null title counts as absent here, while a Null id cell is returned as it stands.
  if (name == "title" || name == title_name) {
    Value title = title_of(frame, row);
    if (title.is_null()) return std::nullopt;
    return title;
  }
  return frame.get(row, name);
}

std::optional<Value> BatchColumns::usable_id(const datatypes::DataFrame& frame, std::size_t row) const {
  auto id = frame.cell_at(id_position, row);
  if (!id || id->is_null()) return std::nullopt;
  return id;
}

}  // namespace tessel::graph::mutation
