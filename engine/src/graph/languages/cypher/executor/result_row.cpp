#include "graph/languages/cypher/executor/result_row.hpp"

namespace tessel::graph::languages::cypher::executor {

void NameIndexDrop::operator()(NameIndex* index) const noexcept { delete index; }

NameIndexPtr copy_name_index(const NameIndex& index) { return NameIndexPtr(new NameIndex(index)); }

template void NameList<NodeBinding>::append(std::string_view, NodeBinding);
template void NameList<EdgeBinding>::append(std::string_view, EdgeBinding);
template void NameList<PathBinding>::append(std::string_view, PathBinding);
template void NameList<Value>::append(std::string_view, Value);

}  // namespace tessel::graph::languages::cypher::executor
