/*
 * Applies writes to a small graph and checks that its equality, range and composite indexes still
 * answer as a full scan would. Each write goes to storage first and then to the index upkeep,
 * which is given the old value read beforehand. The graph sits behind a shared handle, so the same
 * writes can also run while other handles keep older copies alive. With a change list attached,
 * upkeep records its index changes, and a rollback uses them to put the lists back.
 */
#include <gtest/gtest.h>

#include <random>

#include "graph/dir_graph/index_predicates.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/type_walk.hpp"
#include "graph/dir_graph/index_upkeep.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph_builder.hpp"
#include "support/param_names.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using testing::add_node;
using testing::set_property;

// One write a statement makes to a node of type T, applied to the storage and then to the indexes in the
// order the write clauses call the upkeep.
struct Write {
  enum class Op { Create, Set, Remove } op;
  NodeIndex node = 0;  // ignored by Create
  std::string property;
  Value value;
};

class IndexUpkeep : public ::testing::Test {
 protected:
  // The six nodes have p = 0, 1, 2, 0, 1, 2 and q = y, x, y, x, y, x, so each pair of p and q
  // belongs to exactly one node, while each p has two holders and each title three.
  void SetUp() override {
    (*DirGraphBuilder::store(g()).title_field_aliases)["T"] = "name";
    for (std::int64_t i = 0; i < 6; ++i) {
      add_node(g(), "T", Value::int64(i), Value::string("t" + std::to_string(i % 2)),
               {{"p", Value::int64(i % 3)}, {"q", Value::string(i % 2 ? "x" : "y")}});
    }
    build_equality_index(g(), "T", "p");
    build_range_index(g(), "T", "p");
    build_equality_index(g(), "T", "name");
    // The properties are given as q, p on purpose: the index is kept under the sorted names, and
    // later code addresses it as p, q.
    build_composite_index(g(), "T", std::vector<std::string>{"q", "p"});
  }

  void apply(const Write& w) {
    if (w.op == Write::Op::Create) {
      // For a create, the node field only sets the id, 100 + w.node, which stays clear of the ids
      // 0 to 5 from SetUp. Several creates in one test need different values here to get different
      // ids.
      const NodeIndex node = add_node(g(), "T", Value::int64(100 + w.node), Value::null(), {{w.property, w.value}});
      index_new_node(g(), "T", node);
      return;
    }
    // Read before storage changes, because upkeep needs the old value to find the list the node
    // must leave.
    auto old = storage::storage_node_property(graph_backend(g()), w.node, InternedKey::from_name(w.property));
    if (w.op == Write::Op::Set) {
      set_property(g(), w.node, w.property, w.value);
      // The old value may be empty here, as when a node gets a property it lacked; the node then
      // only has to be added.
      reindex_node_property(g(), "T", w.node, w.property, old, w.value);
    } else if (old) {
      // Writing nullopt removes the property. If the node did not have it, this branch is skipped
      // and neither storage nor the indexes are touched.
      set_property(g(), w.node, w.property, std::nullopt);
      remove_node_property_from_indexes(g(), "T", w.node, w.property, *old);
    }
  }

  // The nodes of T whose property, read by the name a statement uses, equals the value: a full scan.
  NodeList scan(const std::string& property, const Value& value) {
    NodeList out;
    for_each_node_of_type(g(), "T", [&](NodeIndex node) {
      // Reading by name, and not by the raw storage key, lets a scan for "name" reach the title
      // through the alias.
      const Value read = node_property_by_name(g(), *storage::storage_node_view(graph_backend(g()), node), property);
      if (read.eq(value)) out.push_back(node);
    });
    return out;
  }

  void expect_indexes_match_scan() {
    // The range runs past the values that SetUp stores, 0 to 2, so that values added by writes and
    // values nobody holds, such as -1, are compared too.
    for (std::int64_t p = -1; p < 5; ++p) {
      NodeList via_index = *equality_index_lookup(g(), "T", "p", Value::int64(p));
      // Upkeep need not keep a list in node order after a write, so each list is sorted before it
      // is compared with the scan.
      std::sort(via_index.begin(), via_index.end());
      EXPECT_EQ(via_index, scan("p", Value::int64(p))) << "equality p=" << p;
      const NodeList* ranged =
          DirGraphBuilder::indexes(g()).range_indices.at(PropertyIndexKey{"T", "p"}).get(Value::int64(p));
      // The range index returns a null pointer for a value without nodes, which equals an empty
      // scan.
      NodeList via_range = ranged ? *ranged : NodeList{};
      std::sort(via_range.begin(), via_range.end());
      EXPECT_EQ(via_range, scan("p", Value::int64(p))) << "range p=" << p;
      for (const char* q : {"x", "y", "z"}) {
        auto composite = lookup_composite_index(g(), "T", std::vector<std::string>{"p", "q"},
                                                std::vector<Value>{Value::int64(p), Value::string(q)});
        // Must stop here on failure, because the next lines dereference the result.
        ASSERT_TRUE(composite);
        std::sort(composite->begin(), composite->end());
        // The expected nodes are found without the composite index: scan for p, then keep those
        // whose stored q matches.
        NodeList expected;
        for (NodeIndex n : scan("p", Value::int64(p))) {
          auto stored_q = storage::storage_node_property(graph_backend(g()), n, InternedKey::from_name("q"));
          if (stored_q && stored_q->eq(Value::string(q))) expected.push_back(n);
        }
        EXPECT_EQ(*composite, expected) << "composite p=" << p << " q=" << q;
      }
    }
    for (const char* name : {"t0", "t1", "renamed"}) {
      // The index was built under "name" and is asked for under "title", so this also goes through
      // the alias.
      NodeList via_index = *equality_index_lookup(g(), "T", "title", Value::string(name));
      std::sort(via_index.begin(), via_index.end());
      EXPECT_EQ(via_index, scan("name", Value::string(name))) << "name=" << name;
    }
  }

  // Dereferences the handle on every call, since make_mut may point the handle at another copy; a
  // reference kept from before that would name the older graph.
  DirGraph& g() { return *handle; }
  SharedGraph handle = testing::shared(DirGraph::new_empty());
};

struct WriteCase {
  const char* name;
  std::vector<Write> writes;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one from the fixture.
class IndexUpkeepCases : public IndexUpkeep, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IndexUpkeepCases, IndexesAnswerLikeAScanAfterWrites) {
  // The writes run with a change list attached, so recording is active while the lists are
  // changed.
  testing::attach_change_records(g());
  for (const Write& w : GetParam().writes) apply(w);
  expect_indexes_match_scan();
}

using Op = Write::Op;

// Some cases rest on the starting values. Nodes 2 and 5 are the only holders of p = 2, so moving
// both empties that key. Node 0 loses q and then p, and has to leave the composite index
// altogether. The last case creates node 6 without p and then sets p to 3, so there is no old
// value to remove.
INSTANTIATE_TEST_SUITE_P(
    Writes, IndexUpkeepCases,
    ::testing::Values(
        WriteCase{"create_new_value", {{Op::Create, 0, "p", Value::int64(4)}}},
        WriteCase{"create_existing_value", {{Op::Create, 0, "p", Value::int64(1)}}},
        WriteCase{"set_to_other_value", {{Op::Set, 0, "p", Value::int64(2)}}},
        WriteCase{"set_to_same_value", {{Op::Set, 1, "p", Value::int64(1)}}},
        WriteCase{"set_last_holder_away", {{Op::Set, 2, "p", Value::int64(0)}, {Op::Set, 5, "p", Value::int64(0)}}},
        WriteCase{"remove_property", {{Op::Remove, 3, "p", {}}}},
        WriteCase{"set_composite_partner", {{Op::Set, 0, "q", Value::string("z")}}},
        WriteCase{"remove_composite_partner", {{Op::Remove, 0, "q", {}}, {Op::Remove, 0, "p", {}}}},
        WriteCase{"set_alias_name", {{Op::Set, 0, "name", Value::string("renamed")}}},
        WriteCase{"set_new_property_on_node", {{Op::Create, 1, "other", Value::int64(1)},
                                                {Op::Set, 6, "p", Value::int64(3)}}}),
    test_support::CaseName{});

TEST_F(IndexUpkeep, RandomWritesKeepEveryIndexRightAcrossCopies) {
  // The fixed seed gives the same sequence of writes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<SharedGraph> readers;
  for (int step = 0; step < 300; ++step) {
    // Readers that hold older copies force copy-on-write layers; some of them go away again.
    if (random() % 3 == 0) readers.push_back(handle);
    if (readers.size() > 4) readers.erase(readers.begin());
    // Gives the handle a graph it may write to without changing what the readers see. It must come
    // before g() is used for writing in this step.
    make_mut(handle);
    const auto nodes = static_cast<NodeIndex>(storage::storage_node_count(graph_backend(g())));
    const NodeIndex node = random() % nodes;
    const int kind = static_cast<int>(random() % 5);
    // Kinds 3 and 4 both set p, so that property, which all three of its indexes depend on, is
    // written most often. Using the step as node number keeps the ids of created nodes distinct.
    if (kind == 0) {
      apply({Op::Create, static_cast<NodeIndex>(step), "p", Value::int64(random() % 5)});
    } else if (kind == 1) {
      apply({Op::Remove, node, random() % 2 ? "p" : "q", {}});
    } else if (kind == 2) {
      apply({Op::Set, node, "q", Value::string(random() % 2 ? "x" : "z")});
    } else {
      apply({Op::Set, node, "p", Value::int64(random() % 5)});
    }
  }
  expect_indexes_match_scan();
}

TEST_F(IndexUpkeep, RollbackRestoresListsExactlyInReverseOrder) {
  // Takes a copy of the list, nodes 1 and 4, since the writes below change the one in the index.
  const auto before_p1 =
      *DirGraphBuilder::indexes(g()).property_indices.at(PropertyIndexKey{"T", "p"}).get(Value::int64(1));
  testing::attach_change_records(g());
  apply({Op::Set, 1, "p", Value::int64(4)});   // 4 is new: value_was_absent
  apply({Op::Set, 4, "p", Value::int64(4)});
  apply({Op::Create, 0, "p", Value::int64(1)});
  ASSERT_FALSE(testing::change_records(g()).empty());
  EXPECT_EQ(change_record_kind(testing::change_records(g())[0]), IndexEntryRemoved::kKind);
  // Moving node 1 from 1 to 4 first records its removal from the equality and range lists, entries
  // 0 and 1. Entry 2 is the first addition and marks that key 4 did not exist.
  const auto& first_add = std::get<IndexEntryAdded>(testing::change_records(g())[2]);  // after the two removals
  EXPECT_TRUE(first_add.value_was_absent);

  rollback_change_records(g());
  const LayeredIndex& p = DirGraphBuilder::indexes(g()).property_indices.at(PropertyIndexKey{"T", "p"});
  // Compared without sorting: rollback has to restore the order within the list as well as its
  // members.
  EXPECT_EQ(*p.get(Value::int64(1)), before_p1);
  // Key 4 must be gone, not left with an empty list, which is what value_was_absent makes it
  // possible to tell.
  EXPECT_EQ(p.get(Value::int64(4)), nullptr);
  EXPECT_EQ(DirGraphBuilder::indexes(g()).range_indices.at(PropertyIndexKey{"T", "p"}).get(Value::int64(4)), nullptr);
  EXPECT_TRUE(testing::change_records(g()).empty());
}

TEST_F(IndexUpkeep, WithoutAChangeListNothingIsRecorded) {
  apply({Op::Set, 0, "p", Value::int64(9)});
  // No list was attached, so there is nowhere to record to, yet the lookup below shows that the
  // index was updated all the same.
  EXPECT_EQ(storage::storage_change_records_mut(graph_backend_for_write(g())), nullptr);
  EXPECT_EQ(*equality_index_lookup(g(), "T", "p", Value::int64(9)), NodeList{0});
}

TEST_F(IndexUpkeep, CompositeSkipsNodesWithoutAnyIndexedProperty) {
  const NodeIndex bare = add_node(g(), "T", Value::int64(50), Value::null(), {{"other", Value::int64(1)}});
  index_new_node(g(), "T", bare);
  const NodeIndex half = add_node(g(), "T", Value::int64(51), Value::null(), {{"q", Value::string("solo")}});
  index_new_node(g(), "T", half);
  const CompositeIndex& index = DirGraphBuilder::indexes(g()).composite_indices.at(CompositeIndexKey{"T", {"p", "q"}});
  index.for_each_entry([&](const ValueList&, const NodeList& nodes) {
    EXPECT_EQ(std::count(nodes.begin(), nodes.end(), bare), 0);
  });
  // One of the two properties is enough for an entry. The missing p becomes null in the first
  // place, because p sorts before q.
  EXPECT_EQ(*index.get({Value::null(), Value::string("solo")}), NodeList{half});
}

}  // namespace
}  // namespace tessel::graph::dir_graph
