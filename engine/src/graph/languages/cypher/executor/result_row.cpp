/*
 * Holds NameList's out-of-line parts: deleting and copying the name index, and instantiating
 * append.
 */
#include "graph/languages/cypher/executor/result_row.hpp"

namespace tessel::graph::languages::cypher::executor {

void NameIndexDrop::operator()(NameIndex* index) const noexcept { delete index; }

NameIndexPtr copy_name_index(const NameIndex& index) { return NameIndexPtr(new NameIndex(index)); }

// The header declares these four extern, so without the definitions here callers of append could
// fail to link.
template void NameList<NodeBinding>::append(RowName, NodeBinding);
template void NameList<EdgeBinding>::append(RowName, EdgeBinding);
template void NameList<PathBinding>::append(RowName, PathBinding);
template void NameList<Value>::append(RowName, Value);

}  // namespace tessel::graph::languages::cypher::executor
