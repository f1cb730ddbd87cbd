#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "graph/storage/change_record.hpp"

namespace tessel::graph::storage {

// The records of one statement's undo journal, in the order they were written. They are held in blocks that
// are sized once and never grow past that size, so appending never moves the records already held: a
// statement that writes a million nodes pays for its records once, not again at every doubling of one long
// array. Blocks start small (a statement of a few writes holds a few records) and double up to a ceiling.
class ChangeRecordJournal {
 public:
  static constexpr std::size_t kFirstBlockRecords = 64;
  static constexpr std::size_t kLastBlockRecords = 4096;

  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = ChangeRecord;
    using difference_type = std::ptrdiff_t;
    using pointer = const ChangeRecord*;
    using reference = const ChangeRecord&;

    const_iterator() = default;
    reference operator*() const { return (*blocks_)[block_][offset_]; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      if (++offset_ == (*blocks_)[block_].size()) {
        ++block_;
        offset_ = 0;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    const_iterator& operator--() {
      if (offset_ == 0) {
        --block_;
        offset_ = (*blocks_)[block_].size();
      }
      --offset_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator before = *this;
      --*this;
      return before;
    }
    bool operator==(const const_iterator& other) const {
      return block_ == other.block_ && offset_ == other.offset_;
    }

   private:
    friend class ChangeRecordJournal;
    const_iterator(const std::vector<std::vector<ChangeRecord>>* blocks, std::size_t block, std::size_t offset)
        : blocks_(blocks), block_(block), offset_(offset) {}
    const std::vector<std::vector<ChangeRecord>>* blocks_ = nullptr;
    std::size_t block_ = 0;
    std::size_t offset_ = 0;
  };
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  ChangeRecordJournal() = default;
  // A copy holds its blocks at their filled size: its room is made again at its first push.
  ChangeRecordJournal(const ChangeRecordJournal& other) : blocks_(other.blocks_), size_(other.size_) {}
  ChangeRecordJournal& operator=(const ChangeRecordJournal& other) {
    if (this != &other) {
      blocks_ = other.blocks_;
      size_ = other.size_;
      room_ = 0;
    }
    return *this;
  }
  ChangeRecordJournal(ChangeRecordJournal&& other) noexcept
      : blocks_(std::move(other.blocks_)), size_(std::exchange(other.size_, 0)), room_(std::exchange(other.room_, 0)) {
    other.blocks_.clear();
  }
  ChangeRecordJournal& operator=(ChangeRecordJournal&& other) noexcept {
    if (this != &other) {
      blocks_ = std::move(other.blocks_);
      other.blocks_.clear();
      size_ = std::exchange(other.size_, 0);
      room_ = std::exchange(other.room_, 0);
    }
    return *this;
  }

  // A record whose making is refused memory (a copied before-image) leaves the journal as it was.
  template <typename Record>
  void push_back(Record&& record) {
    make_room();
    std::vector<ChangeRecord>& block = blocks_.back();
    try {
      block.emplace_back(std::forward<Record>(record));
    } catch (...) {
      if (block.empty()) {
        blocks_.pop_back();
        room_ = 0;
      }
      throw;
    }
    --room_;
    ++size_;
  }

  // Allocates the room of the next record, so that pushing a record already made cannot be refused memory: a
  // writer whose change cannot be undone before it is made (an element added or removed) makes its record
  // and this room first, then changes the graph, then pushes the record. The room may stay unused when the
  // change does not happen. Room is allocated a block at a time: within a block this is one comparison.
  void make_room() {
    if (room_ == 0) open_room();
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const ChangeRecord& back() const { return blocks_[filled_blocks() - 1].back(); }
  ChangeRecord& back() { return blocks_[filled_blocks() - 1].back(); }
  // Walks the blocks: for inspection, not for hot paths.
  const ChangeRecord& operator[](std::size_t position) const {
    for (const std::vector<ChangeRecord>& block : blocks_) {
      if (position < block.size()) return block[position];
      position -= block.size();
    }
    return blocks_.back().back();
  }

  // Every block but the last is full, so the end is one past the last record of the last block that holds
  // any, written as the start of the block after it.
  const_iterator begin() const { return const_iterator(&blocks_, 0, 0); }
  const_iterator end() const { return const_iterator(&blocks_, filled_blocks(), 0); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

 private:
  static std::size_t block_records(std::size_t block) {
    return block >= 6 ? kLastBlockRecords : std::min(kLastBlockRecords, kFirstBlockRecords << block);
  }

  // The blocks up to the last that holds a record: the last block is empty while room made for a record
  // waits for it.
  std::size_t filled_blocks() const noexcept {
    return blocks_.empty() || !blocks_.back().empty() ? blocks_.size() : blocks_.size() - 1;
  }

  // Invariant: a block holds records only once it has its full capacity, so it never reallocates; a block is
  // opened only when the one before it is full, so no block but the last is ever empty or partly filled. A
  // block joins the list only once its room is allocated, and the walks end at the last block that holds a
  // record: an empty block at the end would otherwise make the walk newest first (the rollback) step before
  // the first record of that block.
  void open_room() {
    if (blocks_.empty() || blocks_.back().size() == block_records(blocks_.size() - 1)) {
      std::vector<ChangeRecord> block;
      block.reserve(block_records(blocks_.size()));
      blocks_.push_back(std::move(block));
    } else if (blocks_.back().capacity() < block_records(blocks_.size() - 1)) {
      // A copied journal holds its blocks at their filled size.
      blocks_.back().reserve(block_records(blocks_.size() - 1));
    }
    room_ = block_records(blocks_.size() - 1) - blocks_.back().size();
  }

  std::vector<std::vector<ChangeRecord>> blocks_;
  std::size_t size_ = 0;
  // The records the last block takes before it is full, its capacity already reserved for them: a push within
  // the room never allocates. Zero also while no room is made (a new, copied or moved-from journal).
  std::size_t room_ = 0;
};

}  // namespace tessel::graph::storage
