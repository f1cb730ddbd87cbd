#pragma once

#include "datatypes/data_frame.hpp"

namespace tessel::graph::mutation {

// Frees the cells of a batch's spent frame on up to `threads` threads, the caller's own among them. A table of
// many rows holds as many texts, each an allocation of its own: freed one after another on the writing thread,
// they cost as much as a part of the write. A frame of one range of rows is freed on the caller's thread alone.
void release_frame(datatypes::DataFrame frame, unsigned threads);

}  // namespace tessel::graph::mutation
