#pragma once

#include "graph/storage/backend.hpp"

namespace tessel::graph::storage {

// Puts a recording wrapper around the backend, with an empty log and every flag clear; the wrapped graph is
// moved, not copied. Nothing happens when the backend already is a recording wrapper, whose log stays.
void wrap_for_capture(GraphBackend& backend);

// Takes the recording wrapper off again, dropping its log, unless its capture is on: then it stays, since a
// durable capture must not lose what it recorded. Nothing happens on any other backend.
void capture_reset(GraphBackend& backend);

}  // namespace tessel::graph::storage
