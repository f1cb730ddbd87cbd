#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "graph/schema/index_keys.hpp"

// The schema's records by name only, and the tables of the catalogue keyed by them: for headers that pass or
// return them (the graph container's reads among them) without their definitions and their JSON codecs.
namespace tessel::graph::schema {

struct NamedConstraint;
struct TablePropertyMeta;
struct SchemaDefinition;
struct ConstraintViolationRecord;
struct LastViolation;

using dir_graph::CompositeIndexKey;
using dir_graph::PropertyIndexKey;
using TypePropertySet = std::set<std::pair<std::string, std::string>>;
// (type, property list sorted without repeats); the list of a key stays in the order the caller gave only in
// `unique_constraint_keys`.
using TypePropertyListSet = std::set<CompositeIndexKey>;
using ConstraintNames = std::map<std::string, NamedConstraint, std::less<>>;
using TablePropertyMetas = std::map<std::string, TablePropertyMeta, std::less<>>;

}  // namespace tessel::graph::schema
