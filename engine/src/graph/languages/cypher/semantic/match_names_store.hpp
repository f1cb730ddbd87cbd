#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/semantic/match_slots.hpp"

// The slot names of the MATCH steps a statement's plans run, kept with the parsed statement so that they are
// made once for the statement text rather than once per plan: a statement sent with new parameter values is
// planned again (the plan cache keys on the values) but finds the names its earlier plans made.
namespace tessel::graph::languages::cypher {

// The names of each pattern of one MATCH's pattern list, by pattern.
class MatchListNames {
 public:
  explicit MatchListNames(const std::vector<Pattern>& patterns);
  // Of `patterns[j]` for the patterns these were made from, or any that `describes` accepts.
  const MatchNames& of(std::size_t j) const noexcept { return names_[j]; }
  // Whether every pattern of `patterns` names its elements as the list these were made from did.
  bool describes(const std::vector<Pattern>& patterns) const;

 private:
  std::vector<MatchNames> names_;
};

// What one statement text's plans have asked for. The planner may run a MATCH's patterns in another shape
// than written (read from the other end, reordered, lowered), and it may choose differently for other
// parameter values, so the lists are told apart by what their patterns name; a MATCH run as written is
// found first by its clause, which its plans share. A plan of another text never reaches them, as each parsed
// statement has a store of its own. Plans of the text may be made on several threads at once: lists are only
// ever added, at the front, so a plan reads them without a lock; one plan at a time adds. A statement's plans
// take few shapes, so the lists are searched in turn.
class MatchNamesStore {
 public:
  MatchNamesStore() = default;
  MatchNamesStore(const MatchNamesStore&) = delete;
  MatchNamesStore& operator=(const MatchNamesStore&) = delete;
  ~MatchNamesStore();

  // The kept names of a list that names its elements as `patterns` does, made and kept on first asking.
  // `written`: what holds `patterns` (the clause they were written in) when a step runs them as written, else
  // none.
  std::shared_ptr<const MatchListNames> names_of(const std::vector<Pattern>& patterns,
                                                 const std::shared_ptr<const void>* written);
  // How many lists are kept.
  std::size_t size() const;

 private:
  struct Kept {
    std::shared_ptr<const MatchListNames> names;
    // The clause the names were made from when it ran as written, and where it lived: a clause at that
    // address is the same clause while it lives. Not owned: the parsed statement that owns this store owns it.
    std::weak_ptr<const void> written;
    const void* written_at = nullptr;
    const Kept* next = nullptr;
  };

  // The kept lists from `from` up to (not including) `to`: one that names `patterns`, or none.
  static const Kept* find(const Kept* from, const Kept* to, const std::vector<Pattern>& patterns,
                          const std::shared_ptr<const void>* written);

  std::atomic<const Kept*> newest_{nullptr};
  std::mutex adding_;
};

}  // namespace tessel::graph::languages::cypher
