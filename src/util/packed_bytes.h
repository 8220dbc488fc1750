#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// Bytes that grow by appending and are held until they are read back whole: packed (zlib, fastest level) a block
/// of a mebibyte at a time as they come, so that many megabytes of lines hold a fraction of their size. Only the
/// last block stays as written.
class CPackedBytes {
public:
    CPackedBytes() = default;
    void Append(std::string_view bytes);
    /// Appends bytes, taking them over when nothing waits to be packed.
    void Append(std::string&& bytes);
    /// How many bytes were appended.
    std::size_t Size() const;
    /// Every byte appended, in order: 0, or ENOMEM when a block cannot be unpacked.
    int Read(std::string& bytes) const;
    /// The same, added to the end of bytes (which keeps its length on failure).
    int AppendTo(std::string& bytes) const;
    /// The bytes of the number-th block as appended, the last (unpacked) block last: false past it, or with error
    /// ENOMEM when the block cannot be unpacked. Reads one block at a time where a whole read holds them all.
    bool ReadBlock(std::size_t number, std::string& bytes, int& error) const;

private:
    struct Packed {
        std::string bytes;
        std::size_t size; ///< the bytes it holds unpacked
    };
    /// Packs the last block; when that fails its bytes stay as written.
    void PackTail();

    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
    std::vector<Packed> packed_;
    std::string tail_;
};
