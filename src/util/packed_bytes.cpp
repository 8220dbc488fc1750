#include "util/packed_bytes.h"

#include <algorithm>
#include <cerrno>
#include <zlib.h>

void CPackedBytes::Append(std::string_view bytes) {
    // Large bytes (a preview's run of many moves) are packed straight from where they are, never copied whole.
    while (tail_.size() + bytes.size() >= kBlockBytes) {
        const std::size_t take = kBlockBytes - std::min(kBlockBytes, tail_.size());
        tail_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        PackTail();
        if (tail_.size() >= kBlockBytes)
            break; // a block that could not be packed stays as written
    }
    tail_.append(bytes);
}

void CPackedBytes::Append(std::string&& bytes) {
    if (!tail_.empty()) {
        Append(std::string_view(bytes));
        return;
    }
    tail_ = std::move(bytes);
    if (tail_.size() >= kBlockBytes)
        PackTail();
}

void CPackedBytes::PackTail() {
    // A large piece is packed a block at a time, so that packing never needs room for as much again.
    std::string packed;
    std::size_t done = 0;
    while (done < tail_.size()) {
        const std::size_t size = std::min(kBlockBytes, tail_.size() - done);
        uLongf packedSize = compressBound(size);
        packed.resize(packedSize);
        if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                      reinterpret_cast<const Bytef*>(tail_.data() + done), size, Z_BEST_SPEED) != Z_OK)
            break;
        packed_.push_back({std::string(packed.data(), packedSize), size});
        done += size;
    }
    tail_.erase(0, done);
    // The room of one block is kept for the next; a larger piece written at once gives its room back.
    if (tail_.capacity() > 2 * kBlockBytes)
        tail_.shrink_to_fit();
}

std::size_t CPackedBytes::Size() const {
    std::size_t size = tail_.size();
    for (const Packed& block : packed_)
        size += block.size;
    return size;
}

int CPackedBytes::Read(std::string& bytes) const {
    bytes.clear();
    return AppendTo(bytes);
}

int CPackedBytes::AppendTo(std::string& bytes) const {
    const std::size_t start = bytes.size();
    bytes.reserve(start + Size());
    for (const Packed& block : packed_) {
        const std::size_t at = bytes.size();
        bytes.resize(at + block.size);
        uLongf unpacked = block.size;
        if (uncompress(reinterpret_cast<Bytef*>(bytes.data() + at), &unpacked,
                       reinterpret_cast<const Bytef*>(block.bytes.data()), block.bytes.size()) != Z_OK ||
            unpacked != block.size) {
            bytes.resize(start);
            return ENOMEM;
        }
    }
    bytes += tail_;
    return 0;
}

bool CPackedBytes::ReadBlock(std::size_t number, std::string& bytes, int& error) const {
    error = 0;
    bytes.clear();
    if (number == packed_.size()) {
        bytes = tail_;
        return true;
    }
    if (number > packed_.size())
        return false;
    const Packed& block = packed_[number];
    bytes.resize(block.size);
    uLongf unpacked = block.size;
    if (uncompress(reinterpret_cast<Bytef*>(bytes.data()), &unpacked,
                   reinterpret_cast<const Bytef*>(block.bytes.data()), block.bytes.size()) != Z_OK ||
        unpacked != block.size) {
        bytes.clear();
        error = ENOMEM;
        return false;
    }
    return true;
}
