/*
 * Keeps one invariant: a block exists exactly while the id or the title is not Null, so setters
 * allocate on demand and free a block left with two Nulls.
 */
#include "graph/storage/node_id_title.hpp"

namespace tessel::graph::storage {

NodeIdTitle::NodeIdTitle(datatypes::Value id, datatypes::Value title) {
  if (!id.is_null() || !title.is_null()) block_ = new Block{std::move(id), std::move(title)};
}

void NodeIdTitle::set_id(datatypes::Value id) { set(&Block::id, std::move(id)); }

void NodeIdTitle::set_title(datatypes::Value title) { set(&Block::title, std::move(title)); }

void NodeIdTitle::set(datatypes::Value Block::*field, datatypes::Value value) {
  if (block_ == nullptr) {
    if (value.is_null()) return;
    block_ = new Block{};
  }
  block_->*field = std::move(value);
  drop_if_empty();
}

// Reads block_ unchecked: call it only with a block in place.
void NodeIdTitle::drop_if_empty() noexcept {
  if (block_->id.is_null() && block_->title.is_null()) {
    delete block_;
    block_ = nullptr;
  }
}

}  // namespace tessel::graph::storage
