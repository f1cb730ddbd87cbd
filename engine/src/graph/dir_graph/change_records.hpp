#pragma once

#include <expected>

#include "error/engine_error.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/storage/change_record_list.hpp"

namespace tessel::graph::dir_graph {

// The storage owns the records; the container pushes the index-entry kinds and undoes them.
using storage::ChangeRecord;
using storage::ChangeRecordList;
using storage::ColumnRowPushed;
using storage::CompositeEntryRef;
using storage::EqualityEntryRef;
using storage::IndexEntryAdded;
using storage::IndexEntryRef;
using storage::IndexEntryRemoved;
using storage::RangeEntryRef;
using storage::SecondaryLabelEntryRef;
using storage::TypeIndexEntryRef;
using storage::UniqueEntryRef;
using storage::change_record_kind;

// Statement rollback: undoes the storage's change-record list from its last record to its first and leaves
// the list attached and empty. Storage kinds are undone on the storage; index-entry kinds on the
// container's indexes and label lists: an added entry loses the last occurrence of its node (and the entry
// itself when the key was new), a removed node returns to its recorded position (or the end of a shorter
// list). Nothing when the storage holds no list.
//
// A record that cannot be undone where it was taken (a removed element that does not get its slot back, or
// an internal fault of an undo step) stops the replay: the older records stay undone, and the answer is an
// Internal error that says the graph holds part of the statement's changes.
std::expected<void, error::EngineError> rollback_change_records(DirGraph& graph);

}  // namespace tessel::graph::dir_graph
