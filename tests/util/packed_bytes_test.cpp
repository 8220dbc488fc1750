#include "util/packed_bytes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

// Bytes that pack well and that no two offsets share, so that a block read out of place or twice shows.
std::string Numbered(std::size_t size) {
    std::string bytes;
    for (std::size_t line = 0; bytes.size() < size; ++line)
        bytes += "M folder/file " + std::to_string(line) + ".mp4->640_480/file " + std::to_string(line) + ".mp4\n";
    bytes.resize(size);
    return bytes;
}

} // namespace

// Read a block at a time, the bytes are those appended, in order, whether they end in a packed block or not.
TEST(PackedBytes, BlocksReadInTurnAreTheBytesAppended) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t piece; ///< appended this many bytes at a time
    };
    const Case cases[] = {
        {"nothing", 0, 1},
        {"less than a block", 1000, 100},
        {"exactly a block", kBlock, 4096},
        {"blocks and a tail in small pieces", 2 * kBlock + 12345, 77},
        {"blocks in one piece", 3 * kBlock + 1, 3 * kBlock + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = Numbered(c.size);
        CPackedBytes packed;
        for (std::size_t at = 0; at < expected.size(); at += c.piece)
            packed.Append(std::string_view(expected).substr(at, c.piece));
        std::string read;
        std::string block;
        int error = -1;
        std::size_t number = 0;
        while (packed.ReadBlock(number++, block, error)) {
            EXPECT_LE(block.size(), kBlock);
            read += block;
        }
        EXPECT_EQ(error, 0);
        EXPECT_EQ(read.size(), expected.size());
        EXPECT_TRUE(read == expected);
    }
}
