#pragma once

#include "codec/json/json_reader.hpp"
#include "codec/json/json_writer.hpp"
#include "graph/ontology/ontology_store.hpp"

// The persisted form of an ontology: one writer for the compact document, the pretty metadata member and,
// re-read, the metadata value tree; and the reader of the metadata member.
namespace tessel::graph::ontology {

// Writes the store as one object (the writer's layout decides compact or pretty): `version` always, every
// other member only when it differs from its default; flags only as true, levels only above advisory,
// overrides with any of the three names.
void json_write_ontology_store(codec::json::JsonWriter& writer, const OntologyStore& store);

// Reads one store in object or array form; absent members take the defaults of a declared document
// (version 1, open labels, advisory). A repeated member is an error; unknown members are skipped.
codec::json::JsonResult<OntologyStore> json_read_ontology_store(codec::json::JsonReader& reader);
// "advisory", "warn" or "error", as a string or as a one-member object whose value is null.
codec::json::JsonResult<Enforcement> json_read_enforcement(codec::json::JsonReader& reader);

}  // namespace tessel::graph::ontology
