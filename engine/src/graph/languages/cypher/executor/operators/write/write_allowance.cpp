/*
 * Keeps one write statement under a byte ceiling by adding two amounts: the estimates charged for
 * each element and the storage growth the meter reports since construction. Each charge adds its
 * estimate, publishes the room left to the meter as a limit, compares the total with the ceiling
 * and then takes a deadline step. The meter's counters are cumulative, so everything is measured
 * against the readings taken in the constructor. end_room gives the meter back to the surrounding
 * write.
 */
#include "graph/languages/cypher/executor/operators/write/write_allowance.hpp"

#include <limits>

#include "graph/languages/cypher/executor/byte_amount.hpp"
#include "graph/storage/growth/storage_growth_meter.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

// The keys of a property map are short interned names whose bytes the type's schema holds once; an entry
// costs its value and the fixed share.
std::uint64_t property_bytes(const datatypes::Value& value) {
  return kPropertyWriteBytes + executor::estimated_value_bytes(value);
}

}  // namespace

std::string write_ceiling_text(std::uint64_t max_bytes) {
  return "The write statement would add more than " + executor::byte_amount(max_bytes) +
         " to the graph (the estimated bytes of the nodes, relationships and property values it creates or sets), "
         "the ceiling of one write statement, so it was rolled back and nothing was written. " +
         std::string(kSmallerWritesAdvice) + ", or raise the ceiling with --max-write-bytes BYTES.";
}

std::string write_out_of_memory_text() {
  return "The write statement ran out of memory, so it was rolled back and nothing was written. " +
         std::string(kSmallerWritesAdvice) +
         ", or lower --max-write-bytes so that a write this large is refused before it exhausts memory.";
}

using storage::StorageGrowthMeter;

// The outer limit and write are read in the initialisers, before begin_write and publish_room
// replace them. An empty function behind the hook pointer is treated as no hook, so charge can
// call it after a null test alone.
WriteAllowance::WriteAllowance(std::uint64_t max_bytes, const executor::QueryDeadline& deadline,
                               const std::function<void(std::uint64_t)>* hook)
    : max_bytes_(max_bytes),
      grown_from_(StorageGrowthMeter::bytes()),
      freed_from_(StorageGrowthMeter::freed()),
      steps_(deadline),
      hook_(hook != nullptr && *hook ? hook : nullptr),
      outer_limit_(StorageGrowthMeter::limit()),
      outer_write_(StorageGrowthMeter::write()),
      prepaid_from_(StorageGrowthMeter::prepaid_cells()) {
  StorageGrowthMeter::begin_write();
  publish_room();
}

void WriteAllowance::end_room() const {
  StorageGrowthMeter::set_limit(outer_limit_);
  StorageGrowthMeter::resume_write(outer_write_);
}

std::uint64_t WriteAllowance::used() const { return used_ + grown(); }

std::uint64_t WriteAllowance::grown() const {
  const std::uint64_t placed = StorageGrowthMeter::bytes() - grown_from_;
  const std::uint64_t taken = StorageGrowthMeter::freed() - freed_from_ + prepaid();
  // Frees can exceed what was placed, and the unsigned subtraction would then wrap to a huge
  // figure. Placed 500 with 300 taken gives 200; placed 100 with 300 taken gives 0.
  return placed > taken ? placed - taken : 0;
}

std::uint64_t WriteAllowance::prepaid() const {
  // Uses the same fixed share that property_bytes charges for each value, so a cell is not paid
  // for both in used_ and in the meter's growth.
  return (StorageGrowthMeter::prepaid_cells() - prepaid_from_) * kPropertyWriteBytes;
}

void WriteAllowance::publish_room() const {
  // The limit is an absolute meter reading, not a remainder. With a ceiling of 1000, 300 used, a
  // starting reading of 5000 and 50 freed, it is 5000 + 700 + 50 = 5750. A sum that overflows
  // becomes the largest integer.
  const std::uint64_t room = used_ < max_bytes_ ? max_bytes_ - used_ : 0;
  // The meter's count only grows; what the write freed since it began is room again, and so are the
  // shares of cells the meter counted in a column the write added.
  const std::uint64_t freed = StorageGrowthMeter::freed() - freed_from_ + prepaid();
  std::uint64_t limit = 0;
  if (__builtin_add_overflow(grown_from_, room, &limit) || __builtin_add_overflow(limit, freed, &limit))
    limit = std::numeric_limits<std::uint64_t>::max();
  StorageGrowthMeter::set_limit(limit);
}

executor::Status WriteAllowance::charge(std::uint64_t bytes) {
  // The hook receives the running number of charges, starting at 1, before the ceiling is tested,
  // so it also sees the charge that is refused.
  ++charges_;
  if (hook_ != nullptr) (*hook_)(charges_);
  // A sum past the integer range is past any ceiling.
  if (__builtin_add_overflow(used_, bytes, &used_)) return executor::fail(write_ceiling_text(max_bytes_));
  publish_room();
  if (auto held = check_held(); !held) return held;
  return steps_.step();
}

executor::Status WriteAllowance::charge_node(const datatypes::Value& id, const datatypes::Value& title,
                                             const datatypes::PropMap& properties, std::size_t extra_labels) {
  // The whole node is one charge, so the hook and the deadline step run once per node however many
  // properties it has.
  std::uint64_t bytes = kNodeWriteBytes + extra_labels * kLabelWriteBytes + executor::estimated_value_bytes(id) +
                        executor::estimated_value_bytes(title);
  for (const auto& [name, value] : properties) bytes += property_bytes(value);
  return charge(bytes);
}

executor::Status WriteAllowance::charge_node(const datatypes::Value& id, const datatypes::Value& title,
                                             std::span<const std::pair<storage::PropertyKey, datatypes::Value>> properties) {
  std::uint64_t bytes =
      kNodeWriteBytes + executor::estimated_value_bytes(id) + executor::estimated_value_bytes(title);
  for (const auto& [key, value] : properties) bytes += property_bytes(value);
  return charge(bytes);
}

executor::Status WriteAllowance::charge_relationship(std::span<const storage::EdgeRecord::Property> properties) {
  std::uint64_t bytes = kRelationshipWriteBytes;
  for (const auto& [key, value] : properties) bytes += property_bytes(value);
  return charge(bytes);
}

// The new value is charged in full, with no credit here for a value it replaces.
executor::Status WriteAllowance::charge_property(const datatypes::Value& value) { return charge(property_bytes(value)); }

executor::Status WriteAllowance::charge_label() { return charge(kLabelWriteBytes); }

executor::Status WriteAllowance::check_held() const {
  std::uint64_t held = 0;
  // Reaching the ceiling exactly is allowed: with a ceiling of 1000, 800 used and 200 grown
  // passes, while 201 grown fails.
  if (__builtin_add_overflow(used_, grown(), &held) || held > max_bytes_) return executor::fail(write_ceiling_text(max_bytes_));
  return {};
}

}  // namespace tessel::graph::languages::cypher::write
