#pragma once

#include <cstdint>

/// The progress channel of a pass. Every operation returns 0. The runner may call SetProgress from its worker
/// threads.
class CProgressInterface {
public:
    virtual ~CProgressInterface() = default;
    virtual int StartProgress() = 0;
    virtual int SetProgress(std::uint64_t completed, std::uint64_t total) = 0;
    virtual int EndProgress() = 0;
};
