#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

/// The fuzzer's input as bytes.
inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// Stops the run with a message when a property does not hold: libFuzzer keeps the input that did it.
inline void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

/// bytes cut at every LF (the last piece too, even when empty).
inline std::vector<std::string_view> Pieces(std::string_view bytes) {
    std::vector<std::string_view> pieces;
    for (;;) {
        std::size_t end = bytes.find('\n');
        pieces.push_back(bytes.substr(0, end));
        if (end == std::string_view::npos)
            return pieces;
        bytes.remove_prefix(end + 1);
    }
}
