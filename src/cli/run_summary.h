#pragma once

#include <iosfwd>
#include <string>

struct RunResult;
enum class Outcome;

/// Prints the closing summary of a run from its result: files moved and left alone (with each reason), files
/// restored and not restored (with each reason), and the time taken. dryRun words it as what the run would do.
void PrintSummary(std::ostream& out, const RunResult& result, bool restore, const std::wstring& timeText, bool dryRun);

/// Prints one "old -> new" line for every move of the run, in pass order.
void PrintMoves(std::ostream& out, const RunResult& result);

/// Prints the run's result as one JSON document (UTF-8) with every path, outcome and count.
void PrintJson(std::ostream& out, const RunResult& result, bool dryRun, const std::wstring& timeText);

/// The outcome's name in the JSON document, such as "moved" or "place-taken".
const char* OutcomeName(Outcome outcome);
