#pragma once

#include "hashing/flat_hash.hpp"

#include <memory>

#include "graph/storage/column_store_ref.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {

// Node type -> the column store that holds the column-backed properties of that type, shared between copies.
using ColumnStoreMap = hashing::FlatHashMap<InternedKey, std::shared_ptr<column_store::ColumnStore>>;

}  // namespace tessel::graph::storage
