/*
 * Forwards to the key source of datatypes, adding no state.
 */
#include "graph/dir_graph/index_key_hash.hpp"

namespace tessel::graph::dir_graph {

datatypes::SipKey fresh_sip_key() { return datatypes::fresh_sip_key(); }

}  // namespace tessel::graph::dir_graph
