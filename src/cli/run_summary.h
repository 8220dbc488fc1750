#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

struct PassResult;
struct RunResult;
enum class Outcome;

/// Prints the closing summary of a run from its result: files moved and left alone (with each reason), files
/// restored and not restored (with each reason), and the time taken (timeText, such as "4.2 s"), in the user's
/// language. dryRun words it as what the run would do.
void PrintSummary(std::ostream& out, const RunResult& result, bool restore, const std::string& timeText, bool dryRun);

/// Prints one "old -> new" line for every move of the run, in pass order.
void PrintMoves(std::ostream& out, const RunResult& result);

/// Prints one line for every file of the run that was left alone or not restored, with its reason (and the
/// system's error), then one for every folder whose files could not be listed; names that are not UTF-8 show their
/// bad bytes escaped.
void PrintLeftAlone(std::ostream& out, const RunResult& result);

/// The version of the JSON document's layout, its "format".
inline constexpr int kJsonFormat = 1;

/// Prints the run's result as one JSON document (UTF-8) with every path, outcome and count, and the time taken
/// in seconds. Its names and values are the same in every language.
void PrintJson(std::ostream& out, const RunResult& result, bool dryRun, std::int64_t milliseconds);

/// One pass as a single line of JSON, laid out as each entry of the document's "passes" (for --watch).
std::string PassJsonLine(const PassResult& pass);

/// The outcome's name in the JSON document, such as "moved" or "place-taken".
const char* OutcomeName(Outcome outcome);
