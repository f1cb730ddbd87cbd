#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/dead_rows.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/storage/type_id_rows.hpp"
#include "storage_kinds.hpp"
#include "storage_test_keys.hpp"

// The rows of a type's column store as the storages answer them: where a node's id is read in place, and the
// rows of removed nodes dropped.
namespace tessel::graph::storage {
namespace {

using datatypes::Value;
using testing::kFunction;
using testing::kItem;
using testing::kWeight;

// An Item store of four rows, rows 0-2 with ids "i0".."i2", and nodes over it: node 0 on row 0, node 1 a
// Function holding its own map, node 2 on row 2, node 3 on row 1 and node 4 on row 3, whose record holds an
// id of its own. When asked, nodes 1 and 2 are removed, leaving row 2 dead (and no node outside the rows,
// which would hide it from the count of rows against live nodes).
GraphBackend item_rows_graph(bool remove_node_two) {
  GraphBackend backend;
  auto store = std::make_shared<column_store::ColumnStore>();
  for (int row = 0; row < 4; ++row) {
    const std::pair<column_store::PropertyKey, Value> weight{kWeight.value, Value::int64(row)};
    store->push_row(std::span(&weight, 1));
    store->push_id(row < 3 ? Value::string("i" + std::to_string(row)) : Value::null());
    store->push_title(Value::null());
  }
  backend.memory_graph_for_write()->column_stores[kItem] = store;
  storage_add_node(backend, NodeRecord{Value::null(), Value::null(), kItem, ColumnRow{0}});
  storage_add_node(backend, NodeRecord{Value::string("f"), Value::null(), kFunction, PropertyMap{}});
  storage_add_node(backend, NodeRecord{Value::null(), Value::null(), kItem, ColumnRow{2}});
  storage_add_node(backend, NodeRecord{Value::null(), Value::null(), kItem, ColumnRow{1}});
  storage_add_node(backend, NodeRecord{Value::string("own"), Value::null(), kItem, ColumnRow{3}});
  if (remove_node_two) {
    storage_remove_node(backend, 1);
    storage_remove_node(backend, 2);
  }
  return backend;
}

testing::MadeStorage rows_memory(bool removed) { return testing::as_memory(item_rows_graph(removed)); }
testing::MadeStorage rows_fork(bool removed) { return testing::as_fork(item_rows_graph(removed)); }
testing::MadeStorage rows_mapped(bool removed) { return testing::as_mapped(item_rows_graph(removed)); }
testing::MadeStorage rows_disk(bool removed) { return testing::as_disk(item_rows_graph(removed)); }

struct IdRowsCase {
  std::string name;
  std::function<testing::MadeStorage(bool)> make;
  int wrappers;
  bool offered;
};

void PrintTo(const IdRowsCase& c, std::ostream* out) { *out << c.name; }

class TypeIdRowsOfStorage : public ::testing::TestWithParam<IdRowsCase> {};

// The row of a node's id is its column row while the node is a live Item whose record holds no id; the
// reader is offered where records are read in place or from slots that name their rows.
TEST_P(TypeIdRowsOfStorage, AnswerTheRowOfEachLiveItemsId) {
  const IdRowsCase& c = GetParam();
  const testing::MadeStorage made = c.make(true);
  const GraphBackend backend = testing::wrapped_in_recordings(made.backend, c.wrappers);
  EXPECT_FALSE(TypeIdRows::of(backend, InternedKey::from_name("Missing")).has_value());
  const auto rows = TypeIdRows::of(backend, kItem);
  ASSERT_EQ(rows.has_value(), c.offered);
  if (!rows) return;
  EXPECT_EQ(&rows->store(), storage_column_store(backend, kItem).get());
  const std::vector<std::optional<std::uint32_t>> expected = {0, std::nullopt, std::nullopt, 1, std::nullopt,
                                                              std::nullopt};
  for (NodeIndex node = 0; node < expected.size(); ++node) EXPECT_EQ((*rows)(node), expected[node]) << node;
  // A Function's reader finds no store to read.
  EXPECT_FALSE(TypeIdRows::of(backend, kFunction).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Storages, TypeIdRowsOfStorage,
    ::testing::Values(
        //         name             make      wrappers offered
        IdRowsCase{"memory", rows_memory, 0, true},
        IdRowsCase{"wrapped_memory", rows_memory, 2, true},
        IdRowsCase{"fork", rows_fork, 0, false},
        IdRowsCase{"mapped", rows_mapped, 0, true},
        IdRowsCase{"wrapped_mapped", rows_mapped, 2, true},
        // A disk graph whose slots do not name their rows reads every id from a record made for it.
        IdRowsCase{"disk", rows_disk, 0, false},
        IdRowsCase{"wrapped_disk", rows_disk, 2, false}),
    [](const ::testing::TestParamInfo<IdRowsCase>& info) { return info.param.name; });

struct DeadRowsCase {
  std::string name;
  std::function<testing::MadeStorage(bool)> make;
  int wrappers;
  bool removed;
  bool dropped;
  std::uint64_t rows_after;
};

void PrintTo(const DeadRowsCase& c, std::ostream* out) { *out << c.name; }

class StorageDeadRows : public ::testing::TestWithParam<DeadRowsCase> {};

// A disk graph drops the row its removed node left, and its live items read their ids from their new rows;
// every other storage keeps its rows as they are.
TEST_P(StorageDeadRows, DroppedOnTheDiskGraphAlone) {
  const DeadRowsCase& c = GetParam();
  const testing::MadeStorage made = c.make(c.removed);
  GraphBackend backend = testing::wrapped_in_recordings(made.backend, c.wrappers);
  StringInterner names;
  names.intern("weight");
  const auto weights = [&] {
    std::vector<std::optional<Value>> read;
    for (const NodeIndex node : {0u, 3u, 4u}) read.push_back(storage_node_property(backend, node, kWeight));
    return read;
  };
  const auto before = weights();
  EXPECT_EQ(storage_drop_dead_rows(backend, names), c.dropped);
  EXPECT_EQ(storage_column_store(backend, kItem)->total_rows(), c.rows_after);
  // Each live item keeps its values, read from its new row where it moved.
  EXPECT_EQ(weights(), before);
  EXPECT_EQ(before, (std::vector<std::optional<Value>>{Value::int64(0), Value::int64(1), Value::int64(3)}));
}

INSTANTIATE_TEST_SUITE_P(
    Storages, StorageDeadRows,
    ::testing::Values(
        //           name                   make    wrappers removed dropped rows
        DeadRowsCase{"memory", rows_memory, 0, true, false, 4},
        DeadRowsCase{"fork", rows_fork, 0, true, false, 4},
        DeadRowsCase{"mapped", rows_mapped, 0, true, false, 4},
        DeadRowsCase{"wrapped_mapped", rows_mapped, 2, true, false, 4},
        DeadRowsCase{"disk_without_removals", rows_disk, 0, false, false, 4},
        DeadRowsCase{"disk", rows_disk, 0, true, true, 3},
        DeadRowsCase{"wrapped_disk", rows_disk, 2, true, true, 3}),
    [](const ::testing::TestParamInfo<DeadRowsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::storage
