/*
 * Holds the descriptive table of the Cypher functions and hands out a read-only view of it. Small
 * constant arrays carry the alternative spellings, and the table rows refer to them, so the arrays
 * come first and the table after them. A row consists of text and aliases with no pointer to code,
 * so adding a row documents a function but does not implement it. The data is built at compile
 * time and is not modified afterwards, which lets concurrent readers use it without locking.
 */
#include "graph/languages/cypher/executor/scalar_functions/function_catalogue.hpp"

#include <array>

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using Aliases = std::span<const std::string_view>;

// The row takes this array as a list of spellings, so the array needs static storage and must
// stand above the table. The size in the type has to match the strings: an extra string does not
// compile, while a size too large leaves an empty alias at the end. Upper-casing by the full
// Unicode mapping can lengthen a text, as "ß" becomes "SS".
constexpr std::array<std::string_view, 1> kToUpperCase{"toUpperCase"};
constexpr std::array<std::string_view, 1> kToLowerCase{"toLowerCase"};
// Belongs to trim because that row strips both ends: two spaces, "a" and one space become "a". The
// one-sided ltrim and rtrim have rows of their own without aliases, since they give different
// results for the same input.
constexpr std::array<std::string_view, 1> kBtrim{"btrim"};
// Short form of toInteger; the toFloat row has no such short form. The row documents null for a
// value that has no integer reading, so a caller of either spelling has to expect null for a text
// such as "abc" rather than an error.
constexpr std::array<std::string_view, 1> kToInt{"toInt"};
// Long form of ceil. The row declares a FLOAT result, so 1.2 gives 2.0 and -1.2 gives -1.0,
// rounding toward positive infinity and not away from zero. The opposite function, floor, is
// listed without an alias.
constexpr std::array<std::string_view, 1> kCeiling{"ceiling"};
// Attached to log because that row is the natural logarithm: for an input of 100 it gives about
// 4.605, where the separate log10 row gives 2. Putting this alias on log10 would describe the
// wrong base. Zero and negative inputs are documented as null under both rows.
constexpr std::array<std::string_view, 1> kLn{"ln"};
// Long form of pow, with the same argument order of base first and exponent second: 2 and 3 give
// 8.0, while 3 and 2 give 9.0. The signature declares FLOAT even when both inputs are integers,
// unlike abs, which keeps an integer an integer.
constexpr std::array<std::string_view, 1> kPower{"power"};
// Differs from date_diff by the underscore alone. The row counts from the second date to the
// first, so the 10th and the 3rd of one month give 7, and swapping them gives -7. The direction is
// the reverse of duration.between, which runs from its first argument to its second, so neither
// can stand in as an alias for the other.
constexpr std::array<std::string_view, 1> kDatediff{"datediff"};
// The statement and transaction forms can share a row because the statement's clock is described
// as shared by its transaction, so both read the same instant. The realtime form reads the system
// clock at the call and therefore needs its own row. The dot is an ordinary character of the name;
// the table has no notion of nested names.
constexpr std::array<std::string_view, 1> kDateTransaction{"date.transaction"};
// Sits on time.statement, whose result is a ZONED TIME, a time of day that keeps its offset. The
// prefix before the dot has to agree with the row's prefix, because the alias also takes over the
// declared result type; on the localtime row it would promise a value without an offset.
constexpr std::array<std::string_view, 1> kTimeTransaction{"time.transaction"};
// Counterpart of the time form for LOCAL TIME, which has no offset. The prefix is the single word
// "localtime", matching the constructor listed under the same name, and the alias goes with the
// statement row, not with localtime.realtime.
constexpr std::array<std::string_view, 1> kLocalTimeTransaction{"localtime.transaction"};
// Alias for the LOCAL DATETIME form, a date and time without a zone. It is easily confused with
// the datetime alias below, whose row declares a ZONED DATETIME, so the two must not be swapped
// when the table is edited.
constexpr std::array<std::string_view, 1> kLocalDateTimeTransaction{"localdatetime.transaction"};
// Alias for the ZONED DATETIME form on the statement's clock. The other dotted datetime rows,
// realtime, fromepoch, fromepochmillis and truncate, carry no alias: they read another clock or
// compute from their arguments, so this spelling does not fit them.
constexpr std::array<std::string_view, 1> kDateTimeTransaction{"datetime.transaction"};
// Short form of relationships, which takes a PATH and returns a list in path order. A path of two
// hops yields two relationships, while nodes yields three nodes for it. It is unrelated to type,
// which takes a single RELATIONSHIP and returns its type as text.
constexpr std::array<std::string_view, 1> kRels{"rels"};
// The snake-case spelling of startNode. The row's main name stays in camel case, as in labels such
// as elementId and inDegree, and the other spelling is reachable through this list. The argument
// is one relationship, not a path; the nodes of a path come from the nodes function.
constexpr std::array<std::string_view, 1> kStartNode{"start_node"};
// The snake-case spelling of endNode, kept apart from the start form because the two return
// opposite ends. For a relationship from a to b, startNode gives a and endNode gives b, so
// exchanging the two arrays would still compile but document the wrong end.
constexpr std::array<std::string_view, 1> kEndNode{"end_node"};
// Longer spelling of rand, whose range includes 0 and excludes 1. Multiplying by 10 and taking the
// floor therefore gives whole numbers from 0 to 9 and not 10. The name randomUUID merely begins
// with the same letters; it is a separate row that returns a STRING.
constexpr std::array<std::string_view, 1> kRandom{"random"};
// Alternative name for parse_json. The declared result is ANY because a JSON text may describe an
// object, a list, a number, a text or a boolean. Invalid JSON is documented as null, so a caller
// cannot rely on an error to notice malformed input.
constexpr std::array<std::string_view, 1> kFromJson{"from_json"};
// The one list here with two spellings, which is why its array size is 2; adding a third means
// raising that number as well. Both belong to avg, which declares FLOAT, so the numbers 1 and 2
// average to 1.5. The time-series mean, ts_avg, is a different function with its own row and no
// alias.
constexpr std::array<std::string_view, 2> kMean{"mean", "average"};
// Short form of stdev, documented as the sample deviation, which divides by the count less one.
// For 2 and 4 the mean is 3, the squared differences add up to 2, and dividing by 1 and taking the
// root gives about 1.414. The population form would give 1, so it could not share this row.
constexpr std::array<std::string_view, 1> kStd{"std"};
// Alias of variance, naming the sample form that the row describes. For 2 and 4 the squared
// differences from the mean 3 add up to 2, and dividing by 2 - 1 gives 2, the square of the stdev
// result for the same numbers.
constexpr std::array<std::string_view, 1> kVarSamp{"var_samp"};

// The empty alias list, a view of length zero, so a loop over it runs no times. A row without
// other spellings still has to name it, because the parts of a row are matched by position:
// leaving it out would put the category text where the aliases belong.
constexpr Aliases kNone{};

// A row gives the main name, aliases, category, description and signature, in that order. The
// signature repeats the main name, so a rename needs both edits. In signatures "= value" marks an
// optional parameter and "..." a repeatable one. Categories are not contiguous: dot is "numeric"
// and ts_at "temporal", far below their groups, so a reader that groups by category must collect
// over the whole table. Neighbouring string literals join into one, so a split text needs its
// space inside the quotes and a comma after its last piece. The row count is deduced, and
// duplicate names are not rejected here.
constexpr auto kCatalogue = std::to_array<FunctionCatalogueEntry>({
    // Text.
    {"toUpper", kToUpperCase, "string", "Upper-case a string by the full Unicode mapping; null for a non-string",
     "toUpper(input :: STRING) :: STRING"},
    {"toLower", kToLowerCase, "string", "Lower-case a string by the full Unicode mapping; null for a non-string",
     "toLower(input :: STRING) :: STRING"},
    {"toString", kNone, "string", "The compact text form of any value; null stays null",
     "toString(input :: ANY) :: STRING"},
    {"text_edit_distance", kNone, "string", "Levenshtein distance between two texts, counted in characters",
     "text_edit_distance(a :: STRING, b :: STRING) :: INTEGER"},
    {"text_normalize", kNone, "string",
     "Letters and digits lower-cased, whitespace runs folded into one space, other characters dropped, trimmed",
     "text_normalize(input :: STRING) :: STRING"},
    {"text_jaccard", kNone, "string",
     "Jaccard similarity of the token sets of two texts, split at whitespace or at the given separator",
     "text_jaccard(a :: STRING, b :: STRING, separator = null :: STRING) :: FLOAT"},
    {"text_ngrams", kNone, "string", "The character n-grams of a text",
     "text_ngrams(input :: STRING, n :: INTEGER) :: LIST<STRING>"},
    {"text_contains_any", kNone, "string", "Whether a text contains any of the given needles",
     "text_contains_any(input :: STRING, needles :: LIST<STRING> | STRING...) :: BOOLEAN"},
    {"text_starts_with_any", kNone, "string", "Whether a text starts with any of the given prefixes",
     "text_starts_with_any(input :: STRING, prefixes :: LIST<STRING> | STRING...) :: BOOLEAN"},
    {"text_match_regex", kNone, "string", "Whether a regular expression matches somewhere in a text",
     "text_match_regex(input :: STRING, pattern :: STRING, flags = null :: STRING) :: BOOLEAN"},
    {"split", kNone, "string", "The pieces of a text between occurrences of a delimiter",
     "split(input :: STRING, delimiter :: STRING) :: LIST<STRING>"},
    {"replace", kNone, "string", "A text with every occurrence of a search text replaced",
     "replace(input :: STRING, search :: STRING, replacement :: STRING) :: STRING"},
    {"substring", kNone, "string", "Characters from a 0-based start, at most length of them",
     "substring(input :: STRING, start :: INTEGER, length = null :: INTEGER) :: STRING"},
    {"left", kNone, "string", "The first n characters of a text", "left(input :: STRING, n :: INTEGER) :: STRING"},
    {"right", kNone, "string", "The last n characters of a text", "right(input :: STRING, n :: INTEGER) :: STRING"},
    {"trim", kBtrim, "string", "A text without leading and trailing whitespace", "trim(input :: STRING) :: STRING"},
    {"ltrim", kNone, "string", "A text without leading whitespace", "ltrim(input :: STRING) :: STRING"},
    {"rtrim", kNone, "string", "A text without trailing whitespace", "rtrim(input :: STRING) :: STRING"},

    // Numbers.
    {"toInteger", kToInt, "numeric", "Convert a value to an integer; null when it has no integer reading",
     "toInteger(input :: ANY) :: INTEGER"},
    {"toFloat", kNone, "numeric", "Convert a value to a float; null when it has no numeric reading",
     "toFloat(input :: ANY) :: FLOAT"},
    {"abs", kNone, "numeric", "Absolute value; an integer stays an integer", "abs(input :: NUMBER) :: NUMBER"},
    {"ceil", kCeiling, "numeric", "Smallest whole number not below the input", "ceil(input :: NUMBER) :: FLOAT"},
    {"floor", kNone, "numeric", "Largest whole number not above the input", "floor(input :: NUMBER) :: FLOAT"},
    {"round", kNone, "numeric", "Round half away from zero to the given number of decimals",
     "round(input :: NUMBER, precision = 0 :: INTEGER) :: FLOAT"},
    {"sqrt", kNone, "numeric", "Square root; null for a negative input", "sqrt(input :: NUMBER) :: FLOAT"},
    {"sign", kNone, "numeric", "1 above zero, -1 below zero, 0 for zero", "sign(input :: NUMBER) :: INTEGER"},
    {"log", kLn, "numeric", "Natural logarithm; null for an input not above zero", "log(input :: NUMBER) :: FLOAT"},
    {"log10", kNone, "numeric", "Base-10 logarithm; null for an input not above zero",
     "log10(input :: NUMBER) :: FLOAT"},
    {"exp", kNone, "numeric", "e raised to the input", "exp(input :: NUMBER) :: FLOAT"},
    {"pow", kPower, "numeric", "A base raised to an exponent", "pow(base :: NUMBER, exponent :: NUMBER) :: FLOAT"},
    {"pi", kNone, "numeric", "The number pi", "pi() :: FLOAT"},
    {"sin", kNone, "numeric", "Sine of an angle in radians", "sin(input :: NUMBER) :: FLOAT"},
    {"cos", kNone, "numeric", "Cosine of an angle in radians", "cos(input :: NUMBER) :: FLOAT"},
    {"tan", kNone, "numeric", "Tangent of an angle in radians", "tan(input :: NUMBER) :: FLOAT"},
    {"asin", kNone, "numeric", "Arcsine in radians", "asin(input :: NUMBER) :: FLOAT"},
    {"acos", kNone, "numeric", "Arccosine in radians", "acos(input :: NUMBER) :: FLOAT"},
    {"atan", kNone, "numeric", "Arctangent in radians", "atan(input :: NUMBER) :: FLOAT"},
    {"atan2", kNone, "numeric", "Arctangent of y / x in radians, by the signs of both",
     "atan2(y :: NUMBER, x :: NUMBER) :: FLOAT"},
    {"cot", kNone, "numeric", "Cotangent of an angle in radians", "cot(input :: NUMBER) :: FLOAT"},
    {"haversin", kNone, "numeric", "Half the versine of an angle in radians", "haversin(input :: NUMBER) :: FLOAT"},
    {"degrees", kNone, "numeric", "Radians converted to degrees", "degrees(input :: NUMBER) :: FLOAT"},
    {"radians", kNone, "numeric", "Degrees converted to radians", "radians(input :: NUMBER) :: FLOAT"},

    // Dates, times and durations.
    {"date", kNone, "temporal", "A date from text, a map or a temporal value; today without an argument",
     "date(input = null :: STRING | MAP | ANY) :: DATE"},
    {"datetime", kNone, "temporal",
     "A zoned date and time from text, a map or a temporal value; now without an argument",
     "datetime(input = null :: STRING | MAP | ANY) :: ZONED DATETIME"},
    {"duration", kNone, "temporal", "A duration from ISO 8601 text or a map of components",
     "duration(input :: STRING | MAP) :: DURATION"},
    {"time", kNone, "temporal", "A time of day with an offset; now without an argument",
     "time(input = null :: STRING | MAP | ANY) :: ZONED TIME"},
    {"localtime", kNone, "temporal", "A time of day without an offset; now without an argument",
     "localtime(input = null :: STRING | MAP | ANY) :: LOCAL TIME"},
    {"localdatetime", kNone, "temporal", "A date and time without a zone; now without an argument",
     "localdatetime(input = null :: STRING | MAP | ANY) :: LOCAL DATETIME"},
    {"date.statement", kDateTransaction, "temporal",
     "The date now on the statement's clock, which its transaction shares",
     "date.statement() :: DATE"},
    {"date.realtime", kNone, "temporal",
     "The date now on the system clock, read at the call",
     "date.realtime() :: DATE"},
    {"time.statement", kTimeTransaction, "temporal",
     "The time of day with its offset now on the statement's clock, which its transaction shares",
     "time.statement() :: ZONED TIME"},
    {"time.realtime", kNone, "temporal",
     "The time of day with its offset now on the system clock, read at the call",
     "time.realtime() :: ZONED TIME"},
    {"localtime.statement", kLocalTimeTransaction, "temporal",
     "The local time of day now on the statement's clock, which its transaction shares",
     "localtime.statement() :: LOCAL TIME"},
    {"localtime.realtime", kNone, "temporal",
     "The local time of day now on the system clock, read at the call",
     "localtime.realtime() :: LOCAL TIME"},
    {"localdatetime.statement", kLocalDateTimeTransaction, "temporal",
     "The local date and time now on the statement's clock, which its transaction shares",
     "localdatetime.statement() :: LOCAL DATETIME"},
    {"localdatetime.realtime", kNone, "temporal",
     "The local date and time now on the system clock, read at the call",
     "localdatetime.realtime() :: LOCAL DATETIME"},
    {"datetime.statement", kDateTimeTransaction, "temporal",
     "The date and time with its zone now on the statement's clock, which its transaction shares",
     "datetime.statement() :: ZONED DATETIME"},
    {"datetime.realtime", kNone, "temporal",
     "The date and time with its zone now on the system clock, read at the call",
     "datetime.realtime() :: ZONED DATETIME"},
    {"datetime.fromepoch", kNone, "temporal", "The UTC datetime so many seconds and nanoseconds after the epoch",
     "datetime.fromepoch(seconds :: INTEGER, nanoseconds :: INTEGER) :: ZONED DATETIME"},
    {"datetime.fromepochmillis", kNone, "temporal", "The UTC datetime so many milliseconds after the epoch",
     "datetime.fromepochmillis(milliseconds :: INTEGER) :: ZONED DATETIME"},
    {"date_diff", kDatediff, "temporal", "Whole days from the second date to the first",
     "date_diff(a :: DATE, b :: DATE) :: INTEGER"},
    {"add_days", kNone, "temporal", "A date shifted by a number of days",
     "add_days(date :: DATE, n_days :: INTEGER) :: DATE"},
    {"add_months", kNone, "temporal", "A date shifted by a number of months, clamped to the month's last day",
     "add_months(date :: DATE, n_months :: INTEGER) :: DATE"},
    {"add_years", kNone, "temporal", "A date shifted by a number of years, clamped to the month's last day",
     "add_years(date :: DATE, n_years :: INTEGER) :: DATE"},
    {"date_truncate", kNone, "temporal", "A date truncated to its year, month, week or day",
     "date_truncate(date :: DATE, unit :: STRING) :: DATE"},
    {"duration.between", kNone, "temporal", "The duration from the first temporal value to the second",
     "duration.between(from :: ANY, to :: ANY) :: DURATION"},
    {"duration.inMonths", kNone, "temporal", "The whole months from the first temporal value to the second",
     "duration.inMonths(from :: ANY, to :: ANY) :: DURATION"},
    {"duration.inDays", kNone, "temporal", "The whole days from the first temporal value to the second",
     "duration.inDays(from :: ANY, to :: ANY) :: DURATION"},
    {"duration.inSeconds", kNone, "temporal", "The seconds from the first temporal value to the second",
     "duration.inSeconds(from :: ANY, to :: ANY) :: DURATION"},
    {"date.truncate", kNone, "temporal", "A date truncated to a unit, with optional components to set",
     "date.truncate(unit :: STRING, input :: ANY, fields = null :: MAP) :: DATE"},
    {"datetime.truncate", kNone, "temporal", "A zoned date and time truncated to a unit",
     "datetime.truncate(unit :: STRING, input :: ANY, fields = null :: MAP) :: ZONED DATETIME"},
    {"localdatetime.truncate", kNone, "temporal", "A local date and time truncated to a unit",
     "localdatetime.truncate(unit :: STRING, input :: ANY, fields = null :: MAP) :: LOCAL DATETIME"},
    {"localtime.truncate", kNone, "temporal", "A local time of day truncated to a unit",
     "localtime.truncate(unit :: STRING, input :: ANY, fields = null :: MAP) :: LOCAL TIME"},
    {"time.truncate", kNone, "temporal", "A time of day with an offset truncated to a unit",
     "time.truncate(unit :: STRING, input :: ANY, fields = null :: MAP) :: ZONED TIME"},

    // Graph elements.
    {"id", kNone, "graph", "A node's id value, or a relationship's index", "id(input :: NODE | RELATIONSHIP) :: ANY"},
    {"elementId", kNone, "graph", "The element index of a node or relationship as text",
     "elementId(input :: NODE | RELATIONSHIP) :: STRING"},
    {"labels", kNone, "graph", "A node's labels, its primary type first", "labels(input :: NODE) :: LIST<STRING>"},
    {"type", kNone, "graph", "A relationship's type", "type(input :: RELATIONSHIP) :: STRING"},
    {"keys", kNone, "graph", "The property names of a node, relationship or map",
     "keys(input :: NODE | RELATIONSHIP | MAP) :: LIST<STRING>"},
    {"properties", kNone, "graph", "The properties of a node or relationship as a map",
     "properties(input :: NODE | RELATIONSHIP | MAP) :: MAP"},
    {"degree", kNone, "graph", "The number of relationships of a node, both directions",
     "degree(input :: NODE) :: INTEGER"},
    {"inDegree", kNone, "graph", "The number of relationships that end at a node",
     "inDegree(input :: NODE) :: INTEGER"},
    {"outDegree", kNone, "graph", "The number of relationships that start at a node",
     "outDegree(input :: NODE) :: INTEGER"},
    {"nodes", kNone, "graph", "The nodes of a path in path order", "nodes(input :: PATH) :: LIST<NODE>"},
    {"relationships", kRels, "graph", "The relationships of a path in path order",
     "relationships(input :: PATH) :: LIST<RELATIONSHIP>"},
    {"startNode", kStartNode, "graph", "The node a relationship starts at", "startNode(input :: RELATIONSHIP) :: NODE"},
    {"endNode", kEndNode, "graph", "The node a relationship ends at", "endNode(input :: RELATIONSHIP) :: NODE"},
    {"shortest_path_length", kNone, "graph", "Hops on the shortest undirected path between two bound nodes",
     "shortest_path_length(a :: NODE, b :: NODE) :: INTEGER"},

    // Lists, maps and texts as collections.
    {"size", kNone, "collection", "Elements of a list, entries of a map or characters of a text",
     "size(input :: LIST | MAP | STRING) :: INTEGER"},
    {"length", kNone, "collection", "Relationships of a path, or the size of a list or text",
     "length(input :: PATH | LIST | STRING) :: INTEGER"},
    {"coalesce", kNone, "collection", "The first argument that is not null", "coalesce(input :: ANY...) :: ANY"},
    {"head", kNone, "collection", "The first element of a list", "head(input :: LIST) :: ANY"},
    {"last", kNone, "collection", "The last element of a list", "last(input :: LIST) :: ANY"},
    {"tail", kNone, "collection", "Every element of a list but the first", "tail(input :: LIST) :: LIST"},
    {"reverse", kNone, "collection", "A list or text in reverse order", "reverse(input :: LIST | STRING) :: ANY"},
    {"range", kNone, "collection", "Integers from start to end inclusive, by step",
     "range(start :: INTEGER, end :: INTEGER, step = 1 :: INTEGER) :: LIST<INTEGER>"},
    {"toBoolean", kNone, "collection", "A boolean from a boolean or the text true or false",
     "toBoolean(input :: BOOLEAN | STRING) :: BOOLEAN"},

    // Points and geometries.
    {"point", kNone, "spatial", "A point from a latitude and longitude or from a map",
     "point(input :: MAP | FLOAT, longitude = null :: FLOAT) :: POINT"},
    {"distance", kNone, "spatial", "Geodesic distance in metres between points or geometries",
     "distance(a :: POINT | GEOMETRY, b :: POINT | GEOMETRY) :: FLOAT"},
    {"contains", kNone, "spatial", "Whether a geometry contains a point or another geometry",
     "contains(container :: GEOMETRY, item :: POINT | GEOMETRY) :: BOOLEAN"},
    {"intersects", kNone, "spatial", "Whether two geometries or points intersect",
     "intersects(a :: POINT | GEOMETRY, b :: POINT | GEOMETRY) :: BOOLEAN"},
    {"centroid", kNone, "spatial", "The centroid of a geometry as a point",
     "centroid(input :: POINT | GEOMETRY) :: POINT"},
    {"area", kNone, "spatial", "The area of a polygon geometry in square metres", "area(input :: GEOMETRY) :: FLOAT"},
    {"perimeter", kNone, "spatial", "The perimeter of a polygon or line geometry in metres",
     "perimeter(input :: GEOMETRY) :: FLOAT"},
    {"latitude", kNone, "spatial", "The latitude of a point", "latitude(input :: POINT) :: FLOAT"},
    {"longitude", kNone, "spatial", "The longitude of a point", "longitude(input :: POINT) :: FLOAT"},
    {"geom_buffer", kNone, "spatial", "A geometry grown by a distance in metres, as WKT",
     "geom_buffer(geom :: GEOMETRY, meters :: NUMBER) :: STRING"},
    {"geom_convex_hull", kNone, "spatial", "The convex hull of one or more geometries, as WKT",
     "geom_convex_hull(geom :: GEOMETRY...) :: STRING"},
    {"geom_union", kNone, "spatial", "The union of two polygonal geometries, as WKT",
     "geom_union(g1 :: GEOMETRY, g2 :: GEOMETRY) :: STRING"},
    {"geom_intersection", kNone, "spatial", "The intersection of two polygonal geometries, as WKT",
     "geom_intersection(g1 :: GEOMETRY, g2 :: GEOMETRY) :: STRING"},
    {"geom_difference", kNone, "spatial", "The first polygonal geometry less the second, as WKT",
     "geom_difference(g1 :: GEOMETRY, g2 :: GEOMETRY) :: STRING"},
    {"geom_is_valid", kNone, "spatial", "Whether a geometry is valid", "geom_is_valid(geom :: GEOMETRY) :: BOOLEAN"},
    {"geom_length", kNone, "spatial", "The length of a geometry's lines in metres",
     "geom_length(geom :: GEOMETRY) :: FLOAT"},

    // Vector arithmetic.
    {"dot", kNone, "numeric", "Dot product of two numeric lists of the same length",
     "dot(a :: LIST<NUMBER>, b :: LIST<NUMBER>) :: FLOAT"},
    {"cosine", kNone, "numeric", "Cosine similarity of two numeric lists of the same length; null for a zero vector",
     "cosine(a :: LIST<NUMBER>, b :: LIST<NUMBER>) :: FLOAT"},
    {"norm", kNone, "numeric", "Euclidean length of a numeric list", "norm(a :: LIST<NUMBER>) :: FLOAT"},

    // Utilities.
    {"embedding", kNone, "utility", "The stored vector of a node or relationship in a named embedding store",
     "embedding(entity :: NODE | RELATIONSHIP, store :: STRING) :: LIST<FLOAT>"},
    {"embedding_norm", kNone, "utility", "The L2 norm of a node's or relationship's stored embedding",
     "embedding_norm(entity :: NODE | RELATIONSHIP, store :: STRING) :: FLOAT"},
    {"rand", kRandom, "utility", "A random float in [0, 1)", "rand() :: FLOAT"},
    {"randomUUID", kNone, "utility", "A random version-4 UUID", "randomUUID() :: STRING"},
    {"parse_json", kFromJson, "utility", "The value a JSON text describes; null for invalid JSON",
     "parse_json(input :: STRING) :: ANY"},
    {"score_fuse", kNone, "utility", "Weighted mean of the scores present, optionally with a trailing weights list",
     "score_fuse(score :: NUMBER..., weights = null :: LIST<NUMBER>) :: FLOAT"},
    {"text_bm25", kNone, "utility",
     "BM25 relevance of a node's or relationship's indexed text to a query text; null for an element without "
     "indexed text, and nulls sort first in DESC order, so rank with ORDER BY text_bm25(...) DESC NULLS LAST or "
     "keep the matches with WHERE text_bm25(...) > 0",
     "text_bm25(entity :: NODE | RELATIONSHIP, text_column :: STRING, query_text :: STRING) :: FLOAT"},
    {"text_score", kNone, "utility", "Similarity of a node's text to a query text by the registered embedder",
     "text_score(node :: NODE, text_column :: STRING, query_text :: STRING, metric = null :: STRING, "
     "options = null :: MAP) :: FLOAT"},
    {"vector_score", kNone, "utility", "Similarity of a node's or relationship's stored embedding to a query vector",
     "vector_score(entity :: NODE | RELATIONSHIP, store :: STRING, query_vector :: LIST<FLOAT>, metric = null :: STRING, "
     "options = null :: MAP) :: FLOAT"},
    {"valid_at", kNone, "utility", "Whether a node or relationship is valid at an instant by its validity interval",
     "valid_at(entity :: ANY, date :: ANY, from_field = null :: STRING, to_field = null :: STRING) :: BOOLEAN"},
    {"valid_during", kNone, "utility",
     "Whether the validity interval of a node or relationship overlaps a range",
     "valid_during(entity :: ANY, start :: ANY, end :: ANY, from_field = null :: STRING, "
     "to_field = null :: STRING) :: BOOLEAN"},
    {"valid_instant", kNone, "utility", "The instant of the statement's FOR VALID_TIME AS OF",
     "valid_instant() :: ANY"},

    // Time series of nodes, read by channel and date keys.
    {"ts_at", kNone, "temporal", "The value of a node's time-series channel at a date key; null when missing",
     "ts_at(channel :: PROPERTY, key :: ANY) :: FLOAT"},
    {"ts_sum", kNone, "temporal", "The sum of a channel's finite values between two date keys",
     "ts_sum(channel :: PROPERTY, start = null :: ANY, end = null :: ANY) :: FLOAT"},
    {"ts_avg", kNone, "temporal", "The mean of a channel's finite values between two date keys",
     "ts_avg(channel :: PROPERTY, start = null :: ANY, end = null :: ANY) :: FLOAT"},
    {"ts_min", kNone, "temporal", "The smallest finite value of a channel between two date keys",
     "ts_min(channel :: PROPERTY, start = null :: ANY, end = null :: ANY) :: FLOAT"},
    {"ts_max", kNone, "temporal", "The largest finite value of a channel between two date keys",
     "ts_max(channel :: PROPERTY, start = null :: ANY, end = null :: ANY) :: FLOAT"},
    {"ts_count", kNone, "temporal", "The number of finite values of a channel between two date keys",
     "ts_count(channel :: PROPERTY, start = null :: ANY, end = null :: ANY) :: INTEGER"},
    {"ts_first", kNone, "temporal", "The first finite value of a channel",
     "ts_first(channel :: PROPERTY) :: FLOAT"},
    {"ts_last", kNone, "temporal", "The last finite value of a channel",
     "ts_last(channel :: PROPERTY) :: FLOAT"},
    {"ts_delta", kNone, "temporal", "The change of a channel's value from one date key's period to another's",
     "ts_delta(channel :: PROPERTY, from :: ANY, to :: ANY) :: FLOAT"},
    {"ts_series", kNone, "temporal", "A channel's dated values between two date keys, as maps of time and value",
     "ts_series(channel :: PROPERTY, start = null :: ANY, end = null :: ANY) :: LIST<MAP>"},

    // Aggregates, computed by RETURN and WITH.
    {"count", kNone, "aggregate", "The number of rows, or of values that are not null",
     "count(input :: ANY) :: INTEGER"},
    {"sum", kNone, "aggregate", "The sum of the numbers", "sum(input :: NUMBER) :: NUMBER"},
    {"avg", kMean, "aggregate", "The mean of the numbers", "avg(input :: NUMBER) :: FLOAT"},
    {"min", kNone, "aggregate", "The smallest value", "min(input :: ANY) :: ANY"},
    {"max", kNone, "aggregate", "The largest value", "max(input :: ANY) :: ANY"},
    {"collect", kNone, "aggregate", "The values that are not null, as a list", "collect(input :: ANY) :: LIST"},
    {"stdev", kStd, "aggregate", "The sample standard deviation of the numbers", "stdev(input :: NUMBER) :: FLOAT"},
    {"variance", kVarSamp, "aggregate", "The sample variance of the numbers", "variance(input :: NUMBER) :: FLOAT"},
    {"median", kNone, "aggregate", "The median of the numbers", "median(input :: NUMBER) :: FLOAT"},
    {"mode", kNone, "aggregate", "The most frequent value", "mode(input :: ANY) :: ANY"},
    {"percentile_cont", kNone, "aggregate", "The percentile of the numbers, interpolated between neighbours",
     "percentile_cont(input :: NUMBER, percentile :: FLOAT) :: FLOAT"},
    {"percentile_disc", kNone, "aggregate", "The percentile of the numbers, taken from the values themselves",
     "percentile_disc(input :: NUMBER, percentile :: FLOAT) :: FLOAT"},
});

}  // namespace

// The table has internal linkage, so other translation units reach it through this function. The
// array converts to a span without copying or allocating, which is why the call cannot throw. The
// view covers static data and stays valid for the whole run, so callers may keep it. Rows come in
// the order written above, grouped by topic rather than sorted by name, so a binary search on
// names would not work.
std::span<const FunctionCatalogueEntry> function_catalogue() noexcept { return kCatalogue; }

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
