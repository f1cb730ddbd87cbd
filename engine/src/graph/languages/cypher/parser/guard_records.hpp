#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>


// The records a parsed statement has room for but the parser never fills: the valid-time guard the statement
// runs under. They hold names only: the interned key of a name is a pure function of it (storage's
// `InternedKey::from_name`), so the layer that reads a guard takes the keys from the names, and the rendering
// shows them.
namespace tessel::graph::languages::cypher {
// The 32-bit index of a node slot.
using NodeIndex = std::uint32_t;

// How the end bound of a validity interval is read: Closed keeps the `to` day inside, HalfOpen makes it the first
// day no longer valid.
enum class IntervalConvention : std::uint8_t { Closed = 0, HalfOpen = 1 };

struct GuardBounds {
  std::string from;
  std::string to;
  IntervalConvention convention = IntervalConvention::Closed;
  bool operator==(const GuardBounds&) const = default;
};

struct NodeGuard {
  std::string label;
  GuardBounds bounds;
  bool operator==(const NodeGuard&) const = default;
};

struct EdgeGuard {
  std::string rel_type;
  std::optional<std::string> source_type;
  GuardBounds bounds;

  bool operator==(const EdgeGuard&) const = default;
};

// The validity declarations a guarded statement is filtered under; immutable once built and shared.
struct GuardTemplate {
  std::vector<NodeGuard> nodes;
  std::vector<EdgeGuard> edges;
  bool empty() const { return nodes.empty() && edges.empty(); }
  bool operator==(const GuardTemplate&) const = default;
};

// Equality of shared records compares what they hold: two statements with equal guards are equal statements.
template <typename T>
bool shared_content_equal(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
  return a == b || (a && b && *a == *b);
}

// The guard of a whole statement tree with the display names of its targets. The field is `template` in the
// rendering; the name is a keyword here.
struct MergedGuard {
  std::shared_ptr<const GuardTemplate> guard_template;
  std::vector<std::string> target_names;
  bool operator==(const MergedGuard& other) const {
    return target_names == other.target_names && shared_content_equal(guard_template, other.guard_template);
  }
};

// Adds the guards of `from` that `into` does not hold yet: a node guard per label, an edge guard per
// (relationship type, source type). The first guard of a target wins.
void merge_guard_template(GuardTemplate& into, const GuardTemplate& from);
// "(:Label)" for each node guard, then "[:TYPE]" or "[:TYPE from :Source]" for each edge guard.
std::vector<std::string> guard_target_names(const GuardTemplate& guard);

}  // namespace tessel::graph::languages::cypher
