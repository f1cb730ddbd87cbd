#pragma once

#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {

class GraphBackend;

// Rows of removed nodes stay in their type's column store (a removal only marks its row absent) until a save
// drops them, so that a generation holds a row per live node and no more.
//
// On a disk graph: every node type whose column store holds more rows than the type has live nodes gets a
// new store with the rows of its live nodes alone, in node order, with the same columns and column kinds;
// each of those nodes is pointed at its new row (slot and record alike). A type whose rows all belong to
// live nodes keeps its store untouched, and so does a type with a live node whose data is not in a row. The
// stores are swapped in place, so what the persisted indexes hold of the nodes' values stays true. Answers
// whether some store held rows of removed nodes (whether or not it could be replaced); every other storage
// is left as it is and answers false. The caller holds the storage uniquely and a reader guard of its
// records.
bool storage_drop_dead_rows(GraphBackend& backend, const StringInterner& interner);

}  // namespace tessel::graph::storage
