#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <absl/container/inlined_vector.h>

#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/pattern/pattern_matcher.hpp"
#include "graph/languages/cypher/semantic/match_slots.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
class IdentityTracker;
}

// How the matches of a pattern become row bindings: nodes by index, single relationships in the order
// travelled, variable-length relationships as relationship lists, each relationship stamped by the statement's
// identity tracker when it has one.
namespace tessel::graph::languages::cypher::statement {

// Writes the bindings of one pattern's matches into rows by slot. The rows a MATCH makes from one incoming row
// are copies of it. A copy of a row that binds nothing (what most MATCH clauses extend: the empty row a
// statement starts from) holds none of the names, so each binding is appended as it comes. In a copy of any
// other row, where it holds each slot's name (or that it holds none) is looked up once for the incoming row
// (`aim`), on the first match that binds the slot, and every match after it writes at that place.
//
// The rows borrow the names when the plan keeps them (they then outlive every row of the statement), and hold
// copies of names made for one call.
class MatchRowWriter {
 public:
  // Where the names a writer is given live.
  enum class Names : bool {
    OfTheCall,  // made for this call: each row copies the names it binds
    KeptByThePlan,  // kept with the plan's step: rows borrow them
  };

  MatchRowWriter() = default;  // writes nothing until it is given names
  // `names`: those of the pattern whose matches it writes, borrowed for the writer's life.
  MatchRowWriter(const MatchNames& names, Names life) : names_(&names), borrows_names_(life == Names::KeptByThePlan) {}
  // Gives a writer made before the names were known the names, as the constructor does.
  void write_names_of(const MatchNames& names, Names life) noexcept {
    names_ = &names;
    borrows_names_ = life == Names::KeptByThePlan;
  }

  // The rows written from now on bind the names `row` binds, in its order (they are copies of it, or of a row
  // laid out like it), until the next aim.
  void aim(const executor::ResultRow& row);
  // Writes the bindings of `match` into `row`, which is laid out as the row last aimed at. The match binds a
  // slot once, as the matcher makes matches.
  void write(const pattern::PatternMatch& match, executor::ResultRow& row,
             const executor::expression::IdentityTracker* tracker);

 private:
  static constexpr std::uint32_t kUnresolved = UINT32_MAX;
  static constexpr std::uint32_t kAbsent = UINT32_MAX - 1;

  // Writes each binding of `match` into `row`; `kAppendsOnly` is `appends_only_`, decided once per row.
  template <bool kAppendsOnly>
  void write_bindings(const pattern::PatternMatch& match, executor::ResultRow& row,
                      const executor::expression::IdentityTracker* tracker);
  // Binds `slot`'s name in `list`, whose first `aimed` entries are those of the aimed row.
  template <bool kAppendsOnly, typename T>
  void put(executor::NameList<T>& list, std::size_t aimed, MatchSlot slot, T payload);

  // The name rows bind `slot`'s binding under, borrowed or copied as the names live.
  executor::RowName row_name(MatchSlot slot) const {
    return borrows_names_ ? executor::RowName::borrowed(names_->name_of(slot)) : executor::RowName(names_->name_of(slot));
  }

  const MatchNames* names_ = nullptr;
  bool borrows_names_ = false;
  // The aimed row binds no node, relationship or path, and no two slots share a name: every binding is new
  // to the rows written, and `positions_` is not read.
  bool appends_only_ = false;
  // By slot: the position of its name in the list of its kind in the aimed row, kAbsent where that row does not
  // hold it (the name is appended), kUnresolved until a match binds the slot.
  absl::InlinedVector<std::uint32_t, 8> positions_;
  // The lengths of the aimed row's lists: a name found past them was bound by the match being written.
  std::size_t aimed_nodes_ = 0;
  std::size_t aimed_edges_ = 0;
  std::size_t aimed_paths_ = 0;
};

// The relationship list a variable-length match binds.
executor::PathBinding relationship_list(const pattern::VarLengthPath& path,
                                        const executor::expression::IdentityTracker* tracker);

// A path value's binding for a walk: the start node, then each hop's relationship and the node it reached.
executor::PathBinding walk_path(executor::NodeIndex start, const std::vector<pattern::PathHop>& walk,
                                const executor::expression::IdentityTracker* tracker);

}  // namespace tessel::graph::languages::cypher::statement
