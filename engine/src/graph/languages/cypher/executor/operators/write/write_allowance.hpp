#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/storage/column_reads.hpp"
#include "graph/storage/edge_record.hpp"

// The ceiling on what one write statement adds to the graph. Every node and relationship a statement creates
// and every property value or label it sets is charged, before it is written, with an estimate of the bytes
// it makes the graph hold: its values (as the read side's byte bound counts them) plus a fixed share for the
// storage slot, the column cells, the type and id index entries and the statement's undo journal, which a
// write adds whatever its values are. Beside the estimates, the storage the write makes the process hold
// that no estimate covers is charged as it grows: on a disk graph, the records its reads place (kept until it
// ends) and the record chunks and arrays it copies out of what the saved generation or the served graph
// shares. Past the ceiling the statement fails and is rolled back, so a hostile
// or mistaken statement cannot grow the process without bound. The charge allocates nothing and reads the
// clock only once per 4,096 charges, the cadence of the read operators.
namespace tessel::graph::languages::cypher::write {

// The default ceiling. A statement at the ceiling grows the process by about this much (the estimates follow
// what the in-memory storage and the statement's journal hold per element, measured on many-row CREATEs),
// which keeps a server with a large graph loaded well under a gigabyte of growth per statement, while a
// million-node CREATE with a relationship per node, or a LOAD CSV of a million functions, fits in one.
inline constexpr std::uint64_t kDefaultMaxWriteBytes = std::uint64_t{512} << 20;

// The fixed shares of one element beyond its values: the storage slot and record, the column row, the type
// and id index entries and the undo journal's records for a node; the slot, chain links and journal record
// for a relationship; the column cell of a property or the list entry of a label.
inline constexpr std::uint64_t kNodeWriteBytes = 256;
inline constexpr std::uint64_t kRelationshipWriteBytes = 112;
inline constexpr std::uint64_t kPropertyWriteBytes = 16;
inline constexpr std::uint64_t kLabelWriteBytes = 16;

// The advice both out-of-memory endings of a write give, before the sentence on --max-write-bytes.
inline constexpr std::string_view kSmallerWritesAdvice =
    "Write in smaller statements (UNWIND or LOAD CSV a slice of the rows at a time, or MATCH fewer nodes per SET)";

class WriteAllowance {
 public:
  // `hook`: called with each charge's ordinal before the charge is held against the ceiling (tests only);
  // borrowed for the statement's length, none when empty.
  WriteAllowance(std::uint64_t max_bytes, const executor::QueryDeadline& deadline,
                 const std::function<void(std::uint64_t)>* hook = nullptr);
  // The room of an enclosing write, if any, is the meter's again.
  ~WriteAllowance() { end_room(); }
  // Once the statement's clauses have run: what follows (its checks, a rollback) makes nothing the ceiling
  // judges, and must never be refused room part way.
  void end_room() const;
  WriteAllowance(const WriteAllowance&) = delete;
  WriteAllowance& operator=(const WriteAllowance&) = delete;

  // The node's id and title are held apart from its properties (in their own columns), so they are charged
  // apart.
  executor::Status charge_node(const datatypes::Value& id, const datatypes::Value& title,
                               const datatypes::PropMap& properties, std::size_t extra_labels);
  // The same for a node of no extra label whose properties are already keyed for its row.
  executor::Status charge_node(const datatypes::Value& id, const datatypes::Value& title,
                               std::span<const std::pair<storage::PropertyKey, datatypes::Value>> properties);
  executor::Status charge_relationship(std::span<const storage::EdgeRecord::Property> properties);
  executor::Status charge_property(const datatypes::Value& value);
  executor::Status charge_label();
  // The ceiling once more after the last write, whose copies no later charge saw.
  executor::Status check_held() const;

  // What the charges and the storage the write made beside them came to so far.
  std::uint64_t used() const;

 private:
  executor::Status charge(std::uint64_t bytes);
  // The storage made for the write since it began beyond what it adds (records its reads placed, chunks and
  // arrays it copied from the saved generation or another holder): the process holds it as surely as what
  // the write adds, until the write ends.
  // Less what the write's release points freed of it since (a release may free records placed before the
  // write too: the process then holds less than when the write began).
  // Less the shares of the cells its charges paid for that the storage counted in a column it added whole.
  std::uint64_t grown() const;
  std::uint64_t prepaid() const;
  // Tells the meter how far the storage may still grow before the charges and it pass the ceiling, so that
  // a structure made in one piece asks for its room before it is made.
  void publish_room() const;

  std::uint64_t max_bytes_;
  std::uint64_t used_ = 0;
  std::uint64_t grown_from_;
  std::uint64_t freed_from_;
  std::uint64_t charges_ = 0;
  executor::DeadlineSteps steps_;
  const std::function<void(std::uint64_t)>* hook_;
  std::uint64_t outer_limit_;
  std::uint64_t outer_write_;
  std::uint64_t prepaid_from_;
};

// The ceiling's refusal for `max_bytes`.
std::string write_ceiling_text(std::uint64_t max_bytes);

// What a write answers when an allocation failed while it ran (std::bad_alloc, or std::length_error from a
// container asked to outgrow its limit): an ordinary error, since the statement is rolled back.
std::string write_out_of_memory_text();

}  // namespace tessel::graph::languages::cypher::write
