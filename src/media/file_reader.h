#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// A regular file read in as few requests to the disk as its parse allows. Each read fetches, in one pread, all
/// that the caller may still want from that place (its reach), and keeps it: the parser is then fed from memory in
/// whatever pieces it takes, a seek back or a second pass from the start costs no request, and the kernel is told
/// not to read ahead of these reads, since on a slow disk or a network share every request is a seek or a round
/// trip and the bytes around the places read are seldom wanted.
class CFileReader {
public:
    /// Opens path (the system's bytes) when it names a regular file larger than largerThan bytes; IsOpen() says
    /// whether it did.
    CFileReader(const std::string& path, std::uint64_t largerThan);
    ~CFileReader();
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    std::uint64_t Size() const { return size_; }

    /// Copies size bytes from offset (fewer at the end of the file) into buffer; returns the count, 0 at the end or
    /// on a read error. Bytes not kept from an earlier read are read with one pread of reach bytes from offset
    /// (at least size, at most up to the end of the file).
    std::size_t Read(std::uint8_t* buffer, std::size_t size, std::uint64_t offset, std::uint64_t reach);

    /// Whether a read from offset would be answered from bytes kept from an earlier read, with no request.
    bool Holds(std::uint64_t offset) const;

    /// The preads made so far.
    std::uint64_t Requests() const { return requests_; }

private:
    /// Bytes of the file from offset on, as one pread gave them.
    struct Span {
        std::uint64_t offset;
        std::vector<std::uint8_t> bytes;
    };

    const Span* Fetch(std::uint64_t offset, std::size_t size, std::uint64_t reach);

    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t requests_ = 0;
    std::vector<Span> spans_;
};
