#include "builder/load/node_table.hpp"

namespace vantrel::ingest::load {

NodeTableBuilder::NodeTableBuilder(std::string_view id_field, std::string_view title_field) {
  table_.id_field = std::string(id_field);
  table_.title_field = std::string(title_field);
}

void NodeTableBuilder::push_int(tessel::graph::mutation::FixedColumnBuilder& column,
                                std::optional<std::int64_t> value) {
  if (value) {
    column.push_int64(*value);
  } else {
    column.push_null();
  }
}

void NodeTableBuilder::push_bool(tessel::graph::mutation::FixedColumnBuilder& column, std::optional<bool> value) {
  if (value) {
    column.push_bool(*value);
  } else {
    column.push_null();
  }
}

void NodeTableBuilder::add(tessel::graph::mutation::NodeColumn column) { table_.columns.push_back(std::move(column)); }

}  // namespace vantrel::ingest::load
