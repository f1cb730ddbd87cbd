#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "datatypes/value.hpp"

namespace tessel::graph::mutation {

// Where a node batch finds each row's id and title.
struct BatchColumns {
  std::string id_name;
  std::size_t id_position = 0;
  std::string title_name;
  std::size_t title_position = 0;
  // One title per row, present when the id column doubles as the title column.
  std::optional<std::vector<datatypes::Value>> resolved_titles;

  // The row's title: the resolved one, else the title cell, else Null.
  datatypes::Value title_of(const datatypes::DataFrame& frame, std::size_t row) const;
  // A column of the row by name: the id for "id" or the id column, the title for "title" or the title
  // column, otherwise the named cell; none when absent.
  std::optional<datatypes::Value> value_by_column(const datatypes::DataFrame& frame, std::size_t row,
                                                  std::string_view name) const;
  // The row's id when present and not Null: the rows every check and the writer judge.
  std::optional<datatypes::Value> usable_id(const datatypes::DataFrame& frame, std::size_t row) const;
};

}  // namespace tessel::graph::mutation
