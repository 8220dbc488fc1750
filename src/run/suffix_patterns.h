#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// The wildcard patterns of a suffix list, asked about many names: "*" or "*.*" anywhere means every file;
/// otherwise one pattern per entry ("mp4" and ".mp4" stand for "*.mp4"), empty entries dropped and each pattern
/// kept once, at its first place. A pattern that only asks for an ending ("*.mp4") is found through a table of
/// endings, so that a name costs the same however long the list: no list, however long, makes a walk slow.
class CSuffixPatterns {
public:
    explicit CSuffixPatterns(const std::vector<std::wstring>& suffixes);

    /// The pattern an entry of a suffix list stands for; empty for an empty entry.
    static std::wstring PatternOf(const std::wstring& suffix);

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    /// The place of the first pattern that matches name (WildcardMatch), or kNone.
    std::size_t FirstMatch(std::wstring_view name) const;
    /// The same for a name in the system's bytes, as Utf8ToWideReplacing shows it. Only what a pattern looks at is
    /// made wide: the part after each dot for the ending patterns, the whole name only for the others.
    std::size_t FirstMatch(std::string_view name) const;
    /// Calls matched with the place of every pattern that matches name, each once, in no particular order; stops
    /// when it returns false.
    template <typename Matched> void EveryMatch(std::wstring_view name, Matched matched) const {
        for (const std::size_t at : EndingMatches(name)) {
            if (!matched(at))
                return;
        }
        for (const std::size_t at : general_) {
            if (Matches(at, name) && !matched(at))
                return;
        }
    }

    const std::vector<std::wstring>& patterns() const { return patterns_; }
    bool empty() const { return patterns_.empty(); }

private:
    /// The places of the ending patterns that name ends with, each once.
    std::vector<std::size_t> EndingMatches(std::wstring_view name) const;
    bool Matches(std::size_t at, std::wstring_view name) const;
    /// The place of the first general pattern before first that matches name; first when none does.
    std::size_t FirstGeneralMatch(std::wstring_view name, std::size_t first) const;

    std::vector<std::wstring> patterns_;
    /// The ending patterns by their folded ending, without the "*.": "MP4" -> the place of "*.mp4".
    std::unordered_map<std::wstring, std::size_t> endings_;
    /// The places of every other pattern, in order.
    std::vector<std::size_t> general_;
};
