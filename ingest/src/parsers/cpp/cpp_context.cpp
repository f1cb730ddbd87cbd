#include "parsers/cpp/cpp_context.hpp"

#include <utility>

namespace vantrel::ingest::cpp {

void add_type_record(CppContext& context, ParsedClass record, bool defined) {
  auto [slot, inserted] =
      context.type_records.try_emplace(record.qualified_name, CppContext::TypeRecordSlot{context.result.classes.size(), defined});
  if (inserted) {
    context.result.classes.push_back(std::move(record));
    return;
  }
  if (defined && !slot->second.defined) {
    ParsedClass& kept = context.result.classes[slot->second.index];
    // A template marks only the records appended inside it: a definition that takes over an earlier mention
    // keeps the parameters the mention's template gave it.
    if (!record.type_parameters) record.type_parameters = std::move(kept.type_parameters);
    kept = std::move(record);
    slot->second.defined = true;
  }
}

}  // namespace vantrel::ingest::cpp
