#include "parsers/cpp/cpp_context.hpp"

#include <utility>

namespace vantrel::ingest::cpp {

bool add_type_record(CppContext& context, ParsedClass record, bool defined) {
  auto [slot, inserted] =
      context.type_records.try_emplace(record.qualified_name, CppContext::TypeRecordSlot{context.result.classes.size(), defined});
  if (inserted) {
    context.result.classes.push_back(std::move(record));
    return true;
  }
  if (defined && !slot->second.defined) {
    ParsedClass& kept = context.result.classes[slot->second.index];
    // A template's parameters were set on the mention when its template finished; the definition's own
    // template sets them again once it finishes.
    if (!record.type_parameters) record.type_parameters = std::move(kept.type_parameters);
    kept = std::move(record);
    slot->second.defined = true;
  }
  return false;
}

}  // namespace vantrel::ingest::cpp
