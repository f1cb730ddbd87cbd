/*
 * Declares the reference texts as constants whose characters are defined elsewhere, so a unit that
 * includes this header sees names and not contents. Each constant is a view that owns nothing, and
 * copying one copies a pointer and a length, not the text. Since no value is visible here, an
 * includer cannot use these constants in a constant expression. The two functions at the end hand
 * out shorter pieces in the same form.
 */
#pragma once

#include <string_view>

// The fixed entry texts of the Cypher reference, each a whole block of lines already escaped for the document.
namespace tessel::graph::description::help_texts {

// The texts are ready for the document and are to be appended as they are. Running one through an
// XML escape again would escape the ampersands of its entities a second time, and the reader would
// see the entity and not the character.
extern const std::string_view kMatchEntry;
extern const std::string_view kWhereEntry;
extern const std::string_view kFilterEntry;
extern const std::string_view kReturnEntry;
extern const std::string_view kFinishEntry;
extern const std::string_view kWithEntry;
extern const std::string_view kHavingEntry;
extern const std::string_view kOrderByEntry;
extern const std::string_view kUnwindEntry;
extern const std::string_view kUnionEntry;
extern const std::string_view kCallSubqueryEntry;
extern const std::string_view kCaseEntry;
extern const std::string_view kCreateEntry;
extern const std::string_view kInsertEntry;
extern const std::string_view kSetEntry;
extern const std::string_view kDeleteEntry;
extern const std::string_view kMergeEntry;
extern const std::string_view kExplainEntry;
extern const std::string_view kProfileEntry;
extern const std::string_view kPagerankEntry;
extern const std::string_view kBetweennessEntry;
extern const std::string_view kDegreeEntry;
extern const std::string_view kClosenessEntry;
extern const std::string_view kLouvainEntry;
extern const std::string_view kLeidenEntry;
extern const std::string_view kLabelPropagationEntry;
extern const std::string_view kConnectedComponentsEntry;
extern const std::string_view kKCoreEntry;
extern const std::string_view kClusteringCoefficientEntry;
extern const std::string_view kClusterEntry;
extern const std::string_view kOrphanNodeEntry;
extern const std::string_view kSelfLoopEntry;
extern const std::string_view kCycle2StepEntry;
extern const std::string_view kMissingRequiredEdgeEntry;
extern const std::string_view kMissingInboundEdgeEntry;
extern const std::string_view kDuplicateTitleEntry;
extern const std::string_view kDuplicateIdEntry;
extern const std::string_view kNullPropertyEntry;
extern const std::string_view kInverseViolationEntry;
extern const std::string_view kTransitivityViolationEntry;
extern const std::string_view kCardinalityViolationEntry;
extern const std::string_view kTypeDomainViolationEntry;
extern const std::string_view kTypeRangeViolationEntry;
extern const std::string_view kParallelEdgesEntry;
extern const std::string_view kOperatorsEntry;
extern const std::string_view kFunctionsEntry;
extern const std::string_view kPatternsEntry;
extern const std::string_view kSpatialEntry;
extern const std::string_view kTemporalEntry;
extern const std::string_view kOntologyEntry;
extern const std::string_view kNodeSemanticEntry;
extern const std::string_view kRelationshipSemanticEntry;

// The two summaries the functions entry shares with the node_semantic and relationship_semantic entries.
std::string_view node_semantic_summary();
// Returns a view like the function above it, so the characters have to outlive the call. A caller
// that wants to change the text copies it into a string first.
std::string_view relationship_semantic_summary();

}  // namespace tessel::graph::description::help_texts
