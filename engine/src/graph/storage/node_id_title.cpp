#include "graph/storage/node_id_title.hpp"

namespace tessel::graph::storage {

NodeIdTitle::NodeIdTitle(datatypes::Value id, datatypes::Value title) {
  if (!id.is_null() || !title.is_null()) block_ = new Block{std::move(id), std::move(title)};
}

const datatypes::Value& NodeIdTitle::null_value() noexcept {
  static const datatypes::Value null;
  return null;
}

void NodeIdTitle::set_id(datatypes::Value id) {
  if (block_ == nullptr) {
    if (id.is_null()) return;
    block_ = new Block{};
  }
  block_->id = std::move(id);
  drop_if_empty();
}

void NodeIdTitle::set_title(datatypes::Value title) {
  if (block_ == nullptr) {
    if (title.is_null()) return;
    block_ = new Block{};
  }
  block_->title = std::move(title);
  drop_if_empty();
}

void NodeIdTitle::drop_if_empty() noexcept {
  if (block_->id.is_null() && block_->title.is_null()) {
    delete block_;
    block_ = nullptr;
  }
}

}  // namespace tessel::graph::storage
