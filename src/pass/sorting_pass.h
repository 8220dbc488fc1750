#pragma once

#include "pass/pass_result.h"
#include "record/move_record.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CMediaInfoLibrary;

/// One sorting pass over one folder: measures each file and moves it into root/WIDTH_HEIGHT under a free name,
/// each move written to the folder's record before it is made. Owns its root, its record and the lock of its
/// workers.
class CSortingPass {
public:
    CSortingPass(std::wstring root, const PassContext& context, CMediaInfoLibrary& library);

    /// Opens the folder's record (nothing moves when it cannot be written, or another run holds it), sorts files
    /// on the context's threads, then adds the moves to the move log. The result holds one outcome per file, in
    /// the order given.
    PassResult Run(const std::vector<std::wstring>& files);

    /// The worker: sorts the file at path and records the outcome as the number-th of the pass. Returns 0 when the
    /// move step ran, -1 when the file was left alone before it.
    int SortOneFile(const std::wstring& path, const std::wstring& second, const std::uint64_t& number);

private:
    /// The first free name for the file in folder; called under moveLock_.
    std::wstring FreeName(const std::wstring& folder, const std::wstring& path);
    int Finish(std::uint64_t number, FileOutcome outcome, int result);

    const std::wstring root_;
    const PassContext context_;
    CMediaInfoLibrary& library_;
    CMoveRecord record_;
    std::mutex moveLock_;
    /// The last number tried per size folder, stem and extension: names found taken stay taken during the pass,
    /// so the search goes on from there instead of testing every candidate again for each file.
    std::map<std::wstring, std::uint64_t> lastNumber_;
    std::vector<FileOutcome> outcomes_;
    int intentError_ = 0; ///< the first failure to record a move; written under moveLock_
};
