#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/layer_stack.hpp"
#include "graph/storage/column_store_ref.hpp"
#include "graph/storage/interner.hpp"

namespace tessel::graph::dir_graph {

// One entry of one index, as a change record names it (tags 0 to 4 in this order).
struct TypeIndexEntryRef {
  std::string node_type;
};
struct SecondaryLabelEntryRef {
  storage::InternedKey label;
};
struct EqualityEntryRef {
  datatypes::Value value;
  std::string node_type;
  std::string property;
};
struct RangeEntryRef {
  datatypes::Value value;
  std::string node_type;
  std::string property;
};
struct CompositeEntryRef {
  std::string node_type;
  std::vector<std::string> properties;
  std::vector<datatypes::Value> values;
};
using IndexEntryRef =
    std::variant<TypeIndexEntryRef, SecondaryLabelEntryRef, EqualityEntryRef, RangeEntryRef, CompositeEntryRef>;

// Kind 6: a node was appended to an entry; `value_was_absent` when the index held no live entry before.
struct IndexEntryAdded {
  static constexpr std::uint8_t kKind = 6;
  bool value_was_absent = false;
  NodeIndex node = 0;
  IndexEntryRef entry;
};

// Kind 7: a node left an entry; `position` is its first position in the list before the removal.
struct IndexEntryRemoved {
  static constexpr std::uint8_t kKind = 7;
  NodeIndex node = 0;
  std::uint64_t position = 0;
  IndexEntryRef entry;
};

// Kind 23: a node type's column store as it was before a row was pushed. `store_created` when the type had no
// store before the push (undoing then removes it); otherwise `head` holds the store as it was, sharing its
// columns, so the push copied what it changed and undoing reinstalls `head`.
struct ColumnStorePreImage {
  static constexpr std::uint8_t kKind = 23;
  bool store_created = false;
  std::uint32_t rows_before = 0;
  storage::InternedKey node_type;
  std::shared_ptr<storage::column_store::ColumnStore> head;
};

using ChangeRecord = std::variant<IndexEntryAdded, IndexEntryRemoved, ColumnStorePreImage>;

std::uint8_t change_record_kind(const ChangeRecord& record) noexcept;

// The change records of the running statement, undone from the last to the first by statement rollback.
// Records are appended before (or as) the structure they describe changes.
struct ChangeRecordList {
  std::vector<ChangeRecord> records;
};

}  // namespace tessel::graph::dir_graph
