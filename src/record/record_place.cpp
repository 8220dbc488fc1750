#include "record/record_place.h"

#include "record/restore_line.h"

#include <cstddef>
#include <map>

namespace {

/// path lies strictly inside folder (both plain; folder may be "/").
bool Inside(std::string_view path, std::string_view folder) {
    if (folder == "/")
        return path.size() > 1 && path.front() == '/';
    return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
}

/// The deepest folder that a and b (both plain and absolute) share, piece by piece; "/" when none below the root.
std::string_view SharedFolder(std::string_view a, std::string_view b) {
    std::size_t shared = 0;
    for (std::size_t at = 1;; ++at) {
        const bool endA = at == a.size() || (at < a.size() && a[at] == '/');
        const bool endB = at == b.size() || (at < b.size() && b[at] == '/');
        if (endA && endB)
            shared = at;
        if (at >= a.size() || at >= b.size() || a[at] != b[at])
            break;
    }
    return shared == 0 ? std::string_view("/") : a.substr(0, shared);
}

} // namespace

std::string PlaceOfLines(const std::vector<RecordLine>& lines, std::string_view folder) {
    // A log that names anything inside the folder was written for it, and is read as it stands.
    std::size_t readable = 0;
    for (const RecordLine& line : lines) {
        if (!line.raw.empty() || line.old.empty())
            continue;
        ++readable;
        if (Inside(line.old, folder) || Inside(line.present, folder))
            return {};
    }
    if (readable == 0)
        return {};
    // The folder each line names, then the deepest one holding those of more than half of the lines, a piece at a
    // time from the root.
    std::vector<std::string> named;
    named.reserve(readable);
    for (const RecordLine& line : lines) {
        if (line.raw.empty() && !line.old.empty()) {
            const std::string old = LexicallyNormal(line.old);
            named.emplace_back(SharedFolder(old, LexicallyNormal(line.present)));
        }
    }
    std::string place;
    for (;;) {
        std::map<std::string_view, std::size_t> below;
        for (const std::string& name : named) {
            if (name.size() > place.size() + 1 && name.starts_with(place) && name[place.size()] == '/') {
                const std::string_view rest = std::string_view(name).substr(place.size() + 1);
                ++below[rest.substr(0, rest.find('/'))];
            }
        }
        std::string next;
        for (const auto& [piece, count] : below) {
            if (count * 2 > readable)
                next = place + "/" + std::string(piece);
        }
        if (next.empty())
            break;
        place = std::move(next);
    }
    // No place below the root, or one the folder lies in or holds: no folder is carried into its own tree, and
    // nothing is carried over.
    if (place.empty() || place == folder || Inside(folder, place) || Inside(place, folder))
        return {};
    return place;
}

void RelocateLines(std::vector<RecordLine>& lines, std::string_view place, std::string_view folder) {
    if (place.empty())
        return;
    const std::string base = folder == "/" ? std::string() : std::string(folder);
    for (RecordLine& line : lines) {
        if (!line.raw.empty() || line.old.empty())
            continue;
        std::string old = LexicallyNormal(line.old);
        std::string present = LexicallyNormal(line.present);
        if (!Inside(old, place) || !Inside(present, place))
            continue;
        const std::size_t cut = place == "/" ? 0 : place.size();
        line.old = base + old.substr(cut);
        line.present = base + present.substr(cut);
    }
}
