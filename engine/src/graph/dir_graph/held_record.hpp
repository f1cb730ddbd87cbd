#pragma once

#include <memory>
#include <utility>

namespace tessel::graph::dir_graph {

// A record of the container kept on the heap, so that the container's definition names the record's type
// without defining it and the units that only call the container's members do not compile the record's
// header. It behaves as the record held by value would: a copy copies the record, a move moves the record's
// contents into a record of its own (the source keeps one, moved from), and a const holder gives only const
// access. Never empty. The members are defined here but instantiated only where the container's own
// constructors and destructor are defined, beside the record's header.
template <typename Record>
class HeldRecord {
 public:
  HeldRecord() : record_(std::make_unique<Record>()) {}
  HeldRecord(const HeldRecord& other) : record_(std::make_unique<Record>(*other.record_)) {}
  HeldRecord(HeldRecord&& other) : record_(std::make_unique<Record>(std::move(*other.record_))) {}
  HeldRecord& operator=(const HeldRecord&) = delete;
  HeldRecord& operator=(HeldRecord&&) = delete;
  ~HeldRecord() = default;

  Record& operator*() noexcept { return *record_; }
  const Record& operator*() const noexcept { return *record_; }
  Record* operator->() noexcept { return record_.get(); }
  const Record* operator->() const noexcept { return record_.get(); }

 private:
  std::unique_ptr<Record> record_;
};

}  // namespace tessel::graph::dir_graph
