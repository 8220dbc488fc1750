#include "media/file_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

CFileReader::CFileReader(const std::string& path, std::uint64_t largerThan) {
    struct stat info {};
    // One stat call leaves the many small files of a collection to the library's own open.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) <= largerThan)
        return;
    // Non-blocking, so that a FIFO put in the file's place meanwhile cannot stall the worker; a link put there is
    // not followed out of the folder.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd_ < 0)
        return;
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
    // The kernel's read-ahead would add requests for bytes next to the places read, which the parse seldom
    // wants; each read here already asks for all it may use. Advice only: a failure changes nothing else.
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_RANDOM);
}

CFileReader::~CFileReader() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t CFileReader::Read(std::uint8_t* buffer, std::size_t size, std::uint64_t offset, std::uint64_t reach) {
    if (fd_ < 0 || offset >= size_)
        return 0;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset));
    const Span* span = Fetch(offset, size, reach);
    if (span == nullptr)
        return 0;
    // A file that shrank meanwhile gives what is left.
    const std::uint64_t from = offset - span->offset;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, span->bytes.size() - from));
    std::memcpy(buffer, span->bytes.data() + from, count);
    return count;
}

bool CFileReader::Holds(std::uint64_t offset) const {
    return std::any_of(spans_.begin(), spans_.end(), [offset](const Span& span) {
        return offset >= span.offset && offset < span.offset + span.bytes.size();
    });
}

const CFileReader::Span* CFileReader::Fetch(std::uint64_t offset, std::size_t size, std::uint64_t reach) {
    for (const Span& span : spans_)
        if (offset >= span.offset && offset + size <= span.offset + span.bytes.size())
            return &span;
    Span span{offset, {}};
    span.bytes.resize(static_cast<std::size_t>(std::min(std::max<std::uint64_t>(reach, size), size_ - offset)));
    std::size_t filled = 0;
    // One request; a short count (a signal, or the file shrinking) is followed up only for the part asked for.
    while (filled < span.bytes.size()) {
        ++requests_;
        ssize_t got =
            ::pread(fd_, span.bytes.data() + filled, span.bytes.size() - filled, static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
        if (filled >= size)
            break;
    }
    if (filled == 0)
        return nullptr;
    span.bytes.resize(filled);
    spans_.push_back(std::move(span));
    return &spans_.back();
}
