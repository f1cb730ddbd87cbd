/*
 * Turns the findings of a schema check into the texts a user reads. render_schema_warnings walks
 * the report and has render_reference word each property read, while the other entries already
 * hold their text. The read's context chooses the sentence, and reference_context_name supplies
 * the clause keyword for the WHERE and FILTER ones.
 */
#include "graph/languages/cypher/semantic/schema_report.hpp"

namespace tessel::graph::languages::cypher::semantic {

namespace {

std::string render_reference(const PropertyReference& reference) {
  const std::string& p = reference.property;
  const std::string& t = reference.node_type;
  const std::string& hint = reference.hint;
  // There is no default branch, so a new ReferenceContext value needs a case here and in
  // reference_context_name; without one it would give an empty text.
  switch (reference.context) {
    // A comparison with null is null, which a filter treats as not true, hence the claim that no
    // row passes.
    case ReferenceContext::WhereComparison:
    case ReferenceContext::FilterComparison:
      return std::string(reference_context_name(reference.context)) + " references property '" + p + "' which no " +
             t + " node has \u2014 the comparison is null (always false), so this filters out every row." + hint;
    // The opposite effect of a comparison: a missing property is null, so the null test holds on
    // each row.
    case ReferenceContext::WhereNullTest:
    case ReferenceContext::FilterNullTest:
      return std::string(reference_context_name(reference.context)) + " tests property '" + p + "', which no " + t +
             " node has, for null \u2014 the test is true on every row, so it filters out nothing." + hint;
    // For reads whose effect on the rows is not certain, the text states just the null value.
    case ReferenceContext::WhereOther:
    case ReferenceContext::FilterOther:
      return std::string(reference_context_name(reference.context)) + " references property '" + p + "' which no " +
             t + " node has \u2014 its value is null on every row." + hint;
    case ReferenceContext::Return:
      return "RETURN projects property '" + p + "' which no " + t + " node has \u2014 every value will be null." + hint;
    case ReferenceContext::With:
      return "WITH projects property '" + p + "' which no " + t + " node has \u2014 every value will be null." + hint;
    case ReferenceContext::OrderBy:
      return "ORDER BY sorts on property '" + p + "' which no " + t +
             " node has \u2014 every key is null, so the sort does nothing." + hint;
  }
  return {};
}

}  // namespace

std::string_view reference_context_name(ReferenceContext context) {
  // The three kinds of read fold into one keyword, so a message about WhereNullTest still says
  // WHERE.
  switch (context) {
    case ReferenceContext::WhereComparison:
    case ReferenceContext::WhereNullTest:
    case ReferenceContext::WhereOther: return "WHERE";
    case ReferenceContext::FilterComparison:
    case ReferenceContext::FilterNullTest:
    case ReferenceContext::FilterOther: return "FILTER";
    case ReferenceContext::Return: return "RETURN";
    case ReferenceContext::With: return "WITH";
    case ReferenceContext::OrderBy: return "ORDER BY";
  }
  return {};
}

// Leaves the report unchanged and copies its texts, so the same report can still be used for the
// locked-schema errors. Nothing is sorted or merged: 2 references, 1 warning and 3 type findings
// give 6 lines.
std::vector<std::string> render_schema_warnings(const SchemaCheckReport& report) {
  std::vector<std::string> out;
  out.reserve(report.property_refs.size() + report.warnings.size() + report.type_findings.size());
  for (const PropertyReference& reference : report.property_refs) out.push_back(render_reference(reference));
  out.insert(out.end(), report.warnings.begin(), report.warnings.end());
  // Just the message is taken; whether a finding is hard does not show in the warning.
  for (const TypeFinding& finding : report.type_findings) out.push_back(finding.message);
  return out;
}

}  // namespace tessel::graph::languages::cypher::semantic
