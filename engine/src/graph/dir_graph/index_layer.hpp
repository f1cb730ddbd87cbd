#pragma once

// The index layers (`index_layer_fwd.hpp` names them) with everything a unit that builds, reads or copies one
// needs: the layer stack, the keyed hasher and the huge-page allocator.
#include "graph/dir_graph/index_key_hash.hpp"
#include "graph/dir_graph/index_layer_fwd.hpp"
#include "graph/dir_graph/layer_stack.hpp"
#include "graph/storage/pages/huge_pages.hpp"
