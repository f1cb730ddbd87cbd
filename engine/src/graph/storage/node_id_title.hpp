#pragma once

#include <utility>

#include "datatypes/value.hpp"

namespace tessel::graph::storage {

// A node's id and title held out of line in one block, or no block while both are Null: a node whose id and
// title live in the column store of its node type (every node of a loaded file whose type has columns)
// costs one null handle. The block is dropped when both become Null again. Copies are deep: a fork or copy
// that copies a node owns its id and title.
class NodeIdTitle {
 public:
  NodeIdTitle() noexcept = default;
  NodeIdTitle(datatypes::Value id, datatypes::Value title);
  NodeIdTitle(const NodeIdTitle& other) : block_(other.block_ != nullptr ? new Block(*other.block_) : nullptr) {}
  NodeIdTitle(NodeIdTitle&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  NodeIdTitle& operator=(const NodeIdTitle& other) {
    if (this != &other) *this = NodeIdTitle(other);
    return *this;
  }
  NodeIdTitle& operator=(NodeIdTitle&& other) noexcept {
    if (this != &other) {
      delete block_;
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~NodeIdTitle() { delete block_; }

  // Null when the node holds none (and then the column store may).
  const datatypes::Value& id() const noexcept { return block_ != nullptr ? block_->id : kNull; }
  const datatypes::Value& title() const noexcept { return block_ != nullptr ? block_->title : kNull; }
  void set_id(datatypes::Value id);
  void set_title(datatypes::Value title);
  // The node holds an id or a title of its own.
  bool held() const noexcept { return block_ != nullptr; }

 private:
  struct Block {
    datatypes::Value id;
    datatypes::Value title;
  };

  // What a node without a block reads; read per node by scans, so it is a constant rather than a call.
  static inline const datatypes::Value kNull{};
  // Sets one of the two, taking a block for a value that is not Null and dropping it once both are Null.
  void set(datatypes::Value Block::*field, datatypes::Value value);
  void drop_if_empty() noexcept;

  Block* block_ = nullptr;
};

}  // namespace tessel::graph::storage
