#pragma once

#include "hashing/flat_hash.hpp"

#include <string>

// What one CREATE clause learned of the node types it writes without a title: whether the type's nodes carry
// their id as title, read from the type's first node. A CREATE clause neither removes nodes nor changes
// titles, so a type's first node and its title stay as they were read until the clause ends; the cache
// lives for one clause call. A type with no node yet is never cached: its first node is still to come.
namespace tessel::graph::languages::cypher::write {

struct TitleStyleCache {
  hashing::FlatHashMap<std::string, bool> ids_as_titles;
};

}  // namespace tessel::graph::languages::cypher::write
