/*
 * Replaces node references inside a value with the titles of the nodes they name, at any depth.
 * resolve_node_refs picks a case by kind and hands each reference to resolve_reference, which
 * reads the title from storage and walks it in turn, so the two recurse as deep as the data goes.
 * One NodeRefContext serves the whole pass: its path stops cycles, and its stack bound decides
 * whether a reference is resolved in place or on a new thread's stack. An empty optional means
 * that nothing changed, so containers are copied only around a real change.
 */
#include "graph/storage/node_ref_titles.hpp"

#include <pthread.h>

#include <algorithm>
#include <new>
#include <utility>

#include "error/carried_fault.hpp"
#include "graph/parallel/thread_start.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::PropMap;
using datatypes::Value;
using datatypes::ValueKind;

namespace {

// A title may itself hold references, so resolution recurses once per nested reference. Below this much
// stack the work moves to a fresh segment, so chains thousands deep cannot overflow the caller's stack.
constexpr std::uintptr_t kStackReserve = 128 * 1024;
constexpr std::size_t kSegmentSize = 4 * 1024 * 1024;

// Answers 0 when the bound cannot be read; callers must take that as unknown, not as an address.
std::uintptr_t current_stack_low() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* base = nullptr;
  std::size_t size = 0;
  const int got = pthread_attr_getstack(&attr, &base, &size);
  pthread_attr_destroy(&attr);
  if (got != 0 || base == nullptr) return 0;
  // The guard page(s) sit at the low end; keep clear of them.
  return reinterpret_cast<std::uintptr_t>(base) + 16 * 1024;
}

bool stack_room_left(NodeRefContext& context) {
  if (!context.stack_read) {
    context.stack_low = current_stack_low();
    context.stack_read = true;
  }
  // An unknown bound counts as no room, so the reference is sent to a fresh segment, whose own
  // bound is read anew.
  if (context.stack_low == 0) return false;
  // The address of a local stands in for the stack pointer. The stack grows downward, so its
  // distance from stack_low is what remains: 100 KiB left answers false, 200 KiB answers true.
  const char marker = 0;
  const auto here = reinterpret_cast<std::uintptr_t>(&marker);
  return here > context.stack_low && here - context.stack_low > kStackReserve;
}

// The kinds answering false are those that can hold a reference. A new container kind must be
// added here, or the default would let its references slip past the shortcuts that call this.
bool is_leaf(ValueKind kind) {
  switch (kind) {
    case ValueKind::NodeRef:
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path:
    case ValueKind::List:
    case ValueKind::Map: return false;
    default: return true;
  }
}

Value resolve_reference(NodeRefContext& context, std::uint32_t node);

struct Segment {
  NodeRefContext* context;
  std::uint32_t node;
  Value result;
  error::CarriedFault fault;
};

void* run_segment(void* raw) {
  auto* segment = static_cast<Segment*>(raw);
  NodeRefContext& context = *segment->context;
  // The context is shared with the waiting caller, but this thread runs on another stack, so the
  // cached bound is set aside, read again on first use and then put back. The path stays as it is,
  // so cycles that span segments are still found.
  const auto saved = std::pair{context.stack_low, context.stack_read};
  context.stack_read = false;
  // An exception leaving a thread's start function would end the process, so it travels in the
  // segment and is rethrown after the join.
  segment->fault.capture([&] { segment->result = resolve_reference(context, segment->node); });
  std::tie(context.stack_low, context.stack_read) = saved;
  return nullptr;
}

// Resolves on a fresh 4 MiB stack. When no thread can be made the resolution fails as an allocation would,
// since the stack left is too short to go deeper; where the stack's end cannot be told, it runs here.
Value resolve_on_fresh_segment(NodeRefContext& context, std::uint32_t node) {
  Segment segment{&context, node, Value::null(), {}};
  pthread_attr_t attr;
  pthread_t thread;
  bool started = false;
  if (pthread_attr_init(&attr) == 0) {
    if (pthread_attr_setstacksize(&attr, kSegmentSize) == 0)
      started = tessel::graph::parallel::start_pthread(&thread, &attr, &run_segment, &segment) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!started) {
    if (context.stack_low != 0) throw std::bad_alloc();
    return resolve_reference(context, node);
  }
  // The segment lives in this frame and the thread writes to it and to the context, so neither may
  // be touched before the join.
  pthread_join(thread, nullptr);
  segment.fault.rethrow();
  return std::move(segment.result);
}

Value resolve_reference(NodeRefContext& context, std::uint32_t node) {
  // If node 1's title refers to node 2 and node 2's title back to node 1, the path is [1, 2] when
  // node 1 comes up again, and that inner reference becomes Null.
  if (std::find(context.path.begin(), context.path.end(), node) != context.path.end()) return Value::null();
  std::optional<Value> title = storage::storage_node_title(*context.storage, node);
  if (!title) return Value::null();
  context.path.push_back(node);
  std::optional<Value> resolved = resolve_node_refs(context, *title);
  // Popping keeps only the enclosing nodes on the path, so two sibling references to one node both
  // get its title.
  context.path.pop_back();
  return resolved ? std::move(*resolved) : std::move(*title);
}

// Resolves each element; the list is copied from its first changed element on.
template <typename T, typename Resolve>
std::optional<std::vector<T>> resolve_each(const std::vector<T>& items, Resolve resolve) {
  std::optional<std::vector<T>> out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto changed = resolve(items[i]);
    if (!changed) continue;
    // In [5, ref, 6] nothing is copied at 5, the whole list is copied at ref, and 6 is already in
    // place.
    if (!out) out = items;
    (*out)[i] = std::move(*changed);
  }
  return out;
}

}  // namespace

std::optional<PropMap> resolve_prop_map_refs(NodeRefContext& context, const PropMap& map) {
  std::optional<PropMap> out;
  for (const auto& [key, value] : map) {
    auto changed = resolve_node_refs(context, value);
    if (!changed) continue;
    if (!out) out = map;
    out->insert(key, std::move(*changed));
  }
  return out;
}

std::optional<Value> resolve_node_refs(NodeRefContext& context, const Value& value) {
  switch (value.kind()) {
    case ValueKind::NodeRef: {
      // A reference always yields a value, even if Null, so the containers around it are rebuilt.
      const std::uint32_t node = value.as_node_ref();
      if (stack_room_left(context)) return resolve_reference(context, node);
      return resolve_on_fresh_segment(context, node);
    }
    case ValueKind::Node: {
      const datatypes::NodeValue& n = value.as_node();
      if (std::all_of(n.properties.begin(), n.properties.end(), [](const auto& e) { return is_leaf(e.second.kind()); }))
        return std::nullopt;
      auto map = resolve_prop_map_refs(context, n.properties);
      if (!map) return std::nullopt;
      return Value::node(datatypes::NodeValue{n.id, n.labels, std::move(*map)});
    }
    case ValueKind::Relationship: {
      const datatypes::RelValue& r = value.as_relationship();
      auto map = resolve_prop_map_refs(context, r.properties);
      if (!map) return std::nullopt;
      datatypes::RelValue out = r;
      out.properties = std::move(*map);
      return Value::relationship(std::move(out));
    }
    case ValueKind::Path: {
      const datatypes::PathValue& p = value.as_path();
      auto nodes = resolve_each(p.nodes, [&](const datatypes::NodeValue& n) -> std::optional<datatypes::NodeValue> {
        auto map = resolve_prop_map_refs(context, n.properties);
        if (!map) return std::nullopt;
        return datatypes::NodeValue{n.id, n.labels, std::move(*map)};
      });
      auto rels = resolve_each(p.rels, [&](const datatypes::RelValue& r) -> std::optional<datatypes::RelValue> {
        auto map = resolve_prop_map_refs(context, r.properties);
        if (!map) return std::nullopt;
        datatypes::RelValue out = r;
        out.properties = std::move(*map);
        return out;
      });
      if (!nodes && !rels) return std::nullopt;
      return Value::path(datatypes::PathValue{nodes ? std::move(*nodes) : p.nodes, rels ? std::move(*rels) : p.rels});
    }
    case ValueKind::List: {
      auto list = resolve_each(value.as_list(), [&](const Value& v) { return resolve_node_refs(context, v); });
      if (!list) return std::nullopt;
      return Value::list(std::move(*list));
    }
    case ValueKind::Map: {
      auto map = resolve_prop_map_refs(context, value.as_map());
      if (!map) return std::nullopt;
      return Value::map(std::move(*map));
    }
    default: return std::nullopt;
  }
}

Value without_node_refs(const storage::GraphBackend& backend, Value value) {
  if (is_leaf(value.kind())) return value;
  NodeRefContext context(backend);
  if (auto resolved = resolve_node_refs(context, value)) return std::move(*resolved);
  return value;
}

}  // namespace tessel::graph::languages::cypher::statement
