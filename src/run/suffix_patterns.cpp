#include "run/suffix_patterns.h"

#include "platform/wildcard.h"
#include "util/encoding.h"

#include <algorithm>
#include <unordered_set>

namespace {

/// The ending a pattern asks for when it is "*." followed by no wildcard, folded; empty otherwise.
std::wstring EndingOf(std::wstring_view pattern) {
    // The search starts after the leading "*.", so "*.tar.gz" counts as an ending while "*.mp?"
    // does not.
    if (pattern.size() < 3 || !pattern.starts_with(L"*.") || pattern == L"*.*" ||
        pattern.find_first_of(L"*?", 2) != std::wstring_view::npos)
        return {};
    std::wstring ending(pattern.substr(2));
    std::transform(ending.begin(), ending.end(), ending.begin(), WildcardFold);
    return ending;
}

} // namespace

std::wstring CSuffixPatterns::PatternOf(const std::wstring& suffix) {
    // Only a star marks an entry as a finished pattern: "mp?" still becomes "*.mp?".
    if (suffix.empty() || suffix.find(L'*') != std::wstring::npos)
        return suffix;
    return suffix.front() == L'.' ? L"*" + suffix : L"*." + suffix;
}

CSuffixPatterns::CSuffixPatterns(const std::vector<std::wstring>& suffixes) {
    if (std::any_of(suffixes.begin(), suffixes.end(),
                    [](const std::wstring& suffix) { return suffix == L"*.*" || suffix == L"*"; })) {
        patterns_ = {L"*.*"};
        general_ = {0};
        return;
    }
    // A pattern given twice changes nothing: the first place takes every file both match.
    std::unordered_set<std::wstring> seen;
    for (const std::wstring& suffix : suffixes) {
        std::wstring pattern = PatternOf(suffix);
        if (pattern.empty() || !seen.insert(pattern).second)
            continue;
        const std::size_t at = patterns_.size();
        std::wstring ending = EndingOf(pattern);
        if (ending.empty())
            general_.push_back(at);
        else
            endings_.try_emplace(std::move(ending), at);
        patterns_.push_back(std::move(pattern));
    }
}

std::vector<std::size_t> CSuffixPatterns::EndingMatches(std::wstring_view name) const {
    std::vector<std::size_t> found;
    if (endings_.empty())
        return found;
    // Folded like the table's keys, or lookups would miss; "a.tar.gz" is then looked up as its
    // folded "tar.gz" and "gz".
    std::wstring folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(), WildcardFold);
    // "*.X" matches every name that ends in ".X": one look for each dot of the name.
    for (std::size_t dot = folded.find(L'.'); dot != std::wstring::npos; dot = folded.find(L'.', dot + 1)) {
        if (auto entry = endings_.find(folded.substr(dot + 1)); entry != endings_.end())
            found.push_back(entry->second);
    }
    return found;
}

bool CSuffixPatterns::Matches(std::size_t at, std::wstring_view name) const {
    return WildcardMatch(patterns_[at], name);
}

std::size_t CSuffixPatterns::FirstGeneralMatch(std::wstring_view name, std::size_t first) const {
    for (const std::size_t at : general_) {
        if (at >= first)
            break;
        if (Matches(at, name))
            return at;
    }
    return first;
}

std::size_t CSuffixPatterns::FirstMatch(std::wstring_view name) const {
    std::size_t first = kNone;
    for (const std::size_t at : EndingMatches(name))
        first = std::min(first, at);
    return FirstGeneralMatch(name, first);
}

std::size_t CSuffixPatterns::FirstMatch(std::string_view name) const {
    std::size_t first = kNone;
    // A dot is never part of a longer UTF-8 sequence: what follows it shows as the end of the whole name does.
    for (std::size_t dot = endings_.empty() ? std::string_view::npos : name.find('.'); dot != std::string_view::npos;
         dot = name.find('.', dot + 1)) {
        std::wstring ending = Utf8ToWideReplacing(name.substr(dot + 1));
        std::transform(ending.begin(), ending.end(), ending.begin(), WildcardFold);
        if (auto entry = endings_.find(ending); entry != endings_.end())
            first = std::min(first, entry->second);
    }
    if (general_.empty() || general_.front() >= first)
        return first;
    return FirstGeneralMatch(Utf8ToWideReplacing(name), first);
}
