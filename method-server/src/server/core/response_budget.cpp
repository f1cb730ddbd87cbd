#include "server/core/response_budget.hpp"

#include <algorithm>
#include <limits>

#include "server/args/revs_request.hpp"
#include "server/core/json_length.hpp"
#include "server/core/value_excerpt.hpp"

#include "json_release/json_tree_release.hpp"

namespace ferrule::core {
namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

struct Expansion {
  std::string result_id;
  std::string path;
  std::uint64_t offset = 0;
  ResponseOptions response;
};

std::expected<Expansion, std::string> read_expansion(const nlohmann::json& value) {
  Expansion expansion;
  bool has_id = false;
  const auto read = [&](std::size_t index, const nlohmann::json& member) -> std::optional<std::string> {
    switch (index) {
      case 0:
        if (!member.is_string()) return "invalid type: " + member.dump() + ", expected a string";
        expansion.result_id = member.get<std::string>();
        has_id = true;
        return std::nullopt;
      case 1:
        if (!member.is_string()) return "invalid type: " + member.dump() + ", expected a string";
        expansion.path = member.get<std::string>();
        return std::nullopt;
      case 2:
        if (!args::as_unsigned(member)) return "invalid type: " + member.dump() + ", expected u64";
        expansion.offset = *args::as_unsigned(member);
        return std::nullopt;
      default: {
        auto options = read_response_options(member);
        if (!options) return options.error();
        expansion.response = *options;
        return std::nullopt;
      }
    }
  };
  // The options are `_response`, as on every other tool; `response`, their first name, is still read.
  static constexpr const char* kNames[] = {"result_id", "path", "offset", "_response", "response"};
  if (value.is_object()) {
    if (value.contains("_response") && value.contains("response")) {
      return std::unexpected(std::string("`_response` and `response` name the same options; give one of them"));
    }
    for (const auto& [key, member] : value.items()) {
      const auto* name = std::find(std::begin(kNames), std::end(kNames), key);
      if (name == std::end(kNames)) {
        return std::unexpected("unknown field `" + key + "`, expected one of `result_id`, `path`, `offset`, `_response`");
      }
      const std::size_t index = static_cast<std::size_t>(name - std::begin(kNames));
      if (auto problem = read(std::min<std::size_t>(index, 3), member)) return std::unexpected(*problem);
    }
  } else if (value.is_array()) {
    if (value.empty() || value.size() > 4) {
      return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected 1 to 4 elements");
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto problem = read(i, value[i])) return std::unexpected(*problem);
    }
  } else {
    return std::unexpected(std::string("invalid type: expected struct Expansion"));
  }
  if (!has_id) return std::unexpected(std::string("missing field `result_id`"));
  return expansion;
}

// The compact length of an object of which one member's value is already measured: the payload is most of a
// result, and is not walked a second time for the result's own length. The other members hold no rows (their
// placeholder is in the payload); what their walks learn is kept in `memo` for the preview's overviews.
std::uint64_t length_with_member(const nlohmann::json& object, const nlohmann::json& measured,
                                 std::uint64_t measured_length, LengthMemo& memo) {
  std::uint64_t length = object.empty() ? 2 : 1 + object.size();  // braces and the commas between members
  for (const auto& [name, member] : object.get_ref<const nlohmann::json::object_t&>()) {
    const std::uint64_t value_length =
        &member == &measured ? measured_length
                             : json_serialized_len_upto(member, std::numeric_limits<std::uint64_t>::max(), nullptr,
                                                        memo.compact);
    length = saturating_add(length, saturating_add(json_string_len(name) + 1, value_length));
  }
  return length;
}

protocol::RpcError invalid(std::string message) { return protocol::RpcError::make(protocol::kInvalidParams, std::move(message)); }

}  // namespace

BudgetOutcome apply_response_budget(MethodServer& server, const protocol::PeerRecord& session, const std::string& tool,
                                    nlohmann::json arguments, nlohmann::json result, const ResponseOptions& options,
                                    std::optional<DeferredMember> deferred, std::optional<std::string>* written_text) {
  // What is not moved on is taken apart leaves first when the call ends, by return or by an exception (a whole
  // tree's destructor allocates, and a refusal there would end the process).
  const vantrel::json_release::JsonTreeRelease release_arguments(arguments);
  const vantrel::json_release::JsonTreeRelease release_result(result);
  // Rows stay deferred only in a placeholder of the structured content, which is what previews point into.
  if (deferred && deferred_placeholder(result, *deferred) == nullptr) deferred.reset();
  if (const auto skill_tool = server.skill_tool_name(); skill_tool && *skill_tool == tool) {
    return {whole_result(std::move(result), deferred), "exempt"};
  }
  const std::string expansion_tool = server.expansion_tool_name();
  const bool non_text = has_non_text_content(result);
  const std::uint64_t budget = options.max_bytes.value_or(kDefaultBudgetBytes);
  const DeferredAt rows = deferred ? DeferredAt{deferred_placeholder(result, *deferred), deferred->rows.get(), {}} : DeferredAt{};
  if (options.full && !non_text && deferred) deferred->rows->complete_text(result);
  if (options.full || non_text) return {whole_result(std::move(result), deferred), non_text ? "exempt" : "inline"};
  // A structured payload is measured whole either way: past the budget the store needs its size, and within it
  // the walk is no longer than one stopping at the budget. The result's own size is then that of its other
  // members added to it, so nothing is walked twice. Any other result is measured no further than the budget
  // before it is known to need more.
  // The walks remember the lengths of every value they meet: a preview measures the same values again.
  const auto structured = result.find("structuredContent");
  const bool payload_is_structured = structured != result.end() && !structured->is_null();
  std::uint64_t payload_size = 0;
  std::uint64_t size = 0;
  LengthMemo memo;
  // The answer a result would be sent whole as leaves out its preview guidance; that is what must fit. A
  // structured result's walk has measured the guidance already, and is asked for it.
  std::uint64_t guidance = 0;
  if (payload_is_structured) {
    payload_size =
        json_serialized_len_upto(*structured, std::numeric_limits<std::uint64_t>::max(), &rows, memo.compact_with_rows);
    size = length_with_member(result, *structured, payload_size, memo);
    guidance = guidance_bytes(result, &memo.compact);
    if (size - guidance <= budget) return {whole_result(std::move(result), deferred), "inline"};
    // A text that repeats the rows gives way before the rows do; a copy is cut, so that a result the cut does
    // not bring within the budget is retained as it was made.
    if (deferred && deferred->rows->repeated_text_head()) {
      nlohmann::json shortened = result;
      const vantrel::json_release::JsonTreeRelease release_shortened(shortened);
      if (deferred->rows->shorten_repeated_text(shortened, size - guidance - budget)) {
        const DeferredAt shortened_rows{deferred_placeholder(shortened, *deferred), deferred->rows.get(), {}};
        const std::uint64_t shortened_size =
            json_serialized_len_upto(shortened, saturating_add(budget, guidance), shortened_rows);
        if (shortened_size - guidance <= budget) return {whole_result(std::move(shortened), deferred), "inline"};
      }
    }
  } else if (guidance = guidance_bytes(result);
             json_serialized_len_upto(result, saturating_add(budget, guidance), rows) - guidance <= budget) {
    return {whole_result(std::move(result), deferred), "inline"};
  }
  // Declared before the lock, so that what an earlier call let go, and the rows it replaced, are freed after it
  // where no transport settled them.
  RetainedLeftovers leftovers;
  std::lock_guard lock(server.retained_mutex());
  RetainedResults& store = server.retained_results();
  leftovers = store.settle();
  const Clock::time_point now = Clock::now();
  store.purge_expired(now);
  // A result past the budget is retained whole; the store's accounting and its previews need its size. The
  // store counts the result and the value paths point into apart, as if each were held on its own.
  nlohmann::json held_payload = payload_is_structured ? nlohmann::json() : retained_payload(result);
  const vantrel::json_release::JsonTreeRelease release_held_payload(held_payload);
  if (!payload_is_structured) {
    payload_size = json_serialized_len(held_payload);
    size = json_serialized_len(result, rows);
  }
  const std::uint64_t retained_size =
      saturating_add(saturating_add(size, payload_size), json_serialized_len(arguments));
  if (retained_size > RetainedResults::kCapacityBytes) {
    return {attach_budget_status(whole_result(std::move(result), deferred), budget,
                                 "Result exceeds the 32 MiB retention capacity. Returned intact to preserve evidence "
                                 "without rerunning the operation. Request narrower output on future calls."),
            "inline"};
  }
  const auto held = [&] {
    std::uint64_t total = 0;
    for (const RetainedResult& entry : store.entries) total = saturating_add(total, entry.retained_size);
    return total;
  };
  while (!store.entries.empty() && (store.entries.size() >= RetainedResults::kMaxEntries ||
                                    saturating_add(held(), retained_size) > RetainedResults::kCapacityBytes)) {
    store.evict_oldest();
  }
  store.next_id += 1;
  RetainedResult entry;
  entry.result_id = "r" + std::to_string(store.next_id);
  entry.tool = tool;
  entry.created = now;
  entry.arguments = std::move(arguments);
  entry.result = std::move(result);
  entry.deferred = std::move(deferred);
  entry.held_payload = std::move(held_payload);
  entry.payload_is_structured = payload_is_structured;
  entry.session = session;
  entry.retained_size = retained_size;
  entry.result_bytes = size - guidance;
  // The preview reads the rows in the tool's own form, which writes a row faster than the held form reads one
  // back; they are put in the form that holds least when the store is next settled, after this answer.
  const vantrel::json_release::JsonTreeRelease release_entry_arguments(entry.arguments);
  const vantrel::json_release::JsonTreeRelease release_entry_result(entry.result);
  nlohmann::json answer = fit_budget_preview(entry, "", 0, budget, expansion_tool, written_text, std::move(memo));
  const vantrel::json_release::JsonTreeRelease release_answer(answer);
  const bool intact = answer.contains("_meta") && answer["_meta"].contains("ferrule/response_budget") &&
                      answer["_meta"]["ferrule/response_budget"].value("budget_exceeded", false);
  store.entries.push_back(std::move(entry));
  return {std::move(answer), intact ? "inline" : "preview"};
}

ExpansionOutcome run_expansion_tool(MethodServer& server, const protocol::PeerRecord& session,
                                    const std::optional<nlohmann::json>& arguments,
                                    std::optional<std::string>* written_text) {
  const nlohmann::json value = arguments.value_or(nlohmann::json::object());
  ExpansionOutcome outcome{.answer = nlohmann::json(), .arguments_bytes = json_serialized_len(value)};
  auto expansion = read_expansion(value);
  if (!expansion) {
    outcome.answer = std::unexpected(invalid(expansion.error()));
    return outcome;
  }
  const std::string expansion_tool = server.expansion_tool_name();
  std::lock_guard lock(server.retained_mutex());
  RetainedResults& store = server.retained_results();
  store.purge_expired(Clock::now());
  const RetainedResult* entry = nullptr;
  for (const RetainedResult& candidate : store.entries) {
    if (candidate.session.get() == session.get() && candidate.result_id == expansion->result_id) {
      entry = &candidate;
      break;
    }
  }
  if (entry == nullptr) {
    outcome.answer = std::unexpected(
        invalid("Result unavailable in this session (expired or evicted). The original operation was not rerun."));
    return outcome;
  }
  // A malformed pointer selects nothing, like a well-formed one that leads nowhere.
  const SelectedValue selected = select_retained_value(*entry, expansion->path);
  if (selected.value == nullptr) {
    outcome.answer = std::unexpected(invalid("No value at that JSON Pointer"));
    return outcome;
  }
  const DeferredAt rows = entry->deferred_at();
  if (expansion->offset > value_unit_count(*selected.value, &rows)) {
    outcome.answer = std::unexpected(invalid("offset is beyond the selected value"));
    return outcome;
  }
  if (expansion->response.full) {
    if (expansion->offset != 0) {
      outcome.answer = std::unexpected(invalid("full mode requires offset 0"));
    } else if (expansion->path.empty()) {
      // The whole result as full mode would have answered it at first, its text holding every row too.
      nlohmann::json result = entry->result;
      if (entry->deferred) entry->deferred->rows->complete_text(result);
      outcome.answer = whole_result(std::move(result), entry->deferred);
    } else {
      const bool is_error = entry->result.contains("isError") && entry->result["isError"] == true;
      outcome.answer = text_tool_result(
          written_value(*selected.value, &rows).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), is_error);
    }
    return outcome;
  }
  outcome.answer = fit_budget_preview(*entry, expansion->path, expansion->offset,
                                      expansion->response.max_bytes.value_or(kDefaultBudgetBytes), expansion_tool,
                                      written_text);
  return outcome;
}

}  // namespace ferrule::core
