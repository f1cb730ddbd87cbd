#include "graph/languages/cypher/executor/result_row.hpp"

namespace tessel::graph::languages::cypher::executor {

void NameIndexDrop::operator()(NameIndex* index) const noexcept { delete index; }

NameIndexPtr copy_name_index(const NameIndex& index) { return NameIndexPtr(new NameIndex(index)); }

template <typename T>
void NameList<T>::append(std::string_view name, T value) {
  entries_.emplace_back(std::string(name), std::move(value));
  if (index_) {
    index_->emplace(entries_.back().first, entries_.size() - 1);
  } else if (entries_.size() > kIndexFrom) {
    index_ = NameIndexPtr(new NameIndex());
    index_->reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) index_->emplace(entries_[i].first, i);
  }
}

template void NameList<NodeBinding>::append(std::string_view, NodeBinding);
template void NameList<EdgeBinding>::append(std::string_view, EdgeBinding);
template void NameList<PathBinding>::append(std::string_view, PathBinding);
template void NameList<Value>::append(std::string_view, Value);

}  // namespace tessel::graph::languages::cypher::executor
