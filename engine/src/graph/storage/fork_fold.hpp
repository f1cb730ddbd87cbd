#pragma once

#include <expected>
#include <memory>
#include <string>

#include "graph/storage/backend.hpp"
#include "graph/storage/fork_overlay.hpp"

namespace tessel::graph::storage {

// The fork under any recording wrappers, made this holder's own (a fork shared with another holder is
// copied without its journal); null when the storage is not a fork.
ForkOverlay* storage_fork_for_write(GraphBackend& backend);

// Folds the overlay into `target`, a graph equal to the fork's base (the base itself or a copy of it): the
// log is replayed with placeholder records, so that the target's own slot reuse allocates every node and
// edge at the index the fork handed out, and then the fork's records, column stores and change-record list
// move in. The overlay is left empty. A failure (the slot mirror disagreeing with the stable graph) is
// returned before the target changes, or after undoing the additions already replayed; a failure after a
// replayed removal cannot be undone and is a fault.
std::expected<void, std::string> forked_apply_overlay(ForkOverlay& fork, MemoryGraph& target);

// An owned graph equal to the fork; the fork is unchanged.
std::expected<std::shared_ptr<MemoryGraph>, std::string> fork_flattened_copy(const ForkOverlay& fork);

// When the storage under any recording wrappers is a fork that alone holds its base, folds it into the base in
// place and turns the storage into that in-memory graph. A failed fold leaves the fork as it was.
void storage_collapse_fork_if_unique(GraphBackend& backend);

// Turns a fork into an in-memory graph: in place when it alone holds its base, else into a copy of the base.
// A failure is a fault (the overlay is left intact).
void flatten_fork(GraphBackend& backend);

// The storage a writer may change without any other holder seeing it, under any recording wrappers: a fork
// that alone holds its base is folded into it; an in-memory graph shared with another holder becomes a fork
// over it when its slot mirror is synced, else a copy; a fork shared with another holder is copied (flat
// when its overlay is past the copy threshold, else as a second overlay over the same base). The statement's
// change-record list follows the writer.
void storage_make_unique_for_writer(GraphBackend& backend);

// After a fork grew by an edge add or removal or a node removal: folds it back once its overlay passes the
// threshold.
void fold_fork_when_large(GraphBackend& backend);

}  // namespace tessel::graph::storage
