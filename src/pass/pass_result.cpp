/*
 * Answers shared by the passes: which outcomes leave a file behind, how a busy record is retried,
 * and whether a move may begin.
 */
#include "pass/pass_result.h"

#include "pass/move_gate.h"

#include <cerrno>
#include <chrono>
#include <thread>

bool LeftAlone(Outcome outcome) {
    switch (outcome) {
    case Outcome::Moved:
    case Outcome::Restored:
    case Outcome::Unchanged:
    case Outcome::InPlace:
        return false;
    // An outcome added to the enum counts as left alone until it is listed above.
    default:
        return true;
    }
}

FileError OpenWhenFree(const PassContext& context, const std::function<FileError(bool wait)>& open) {
    const auto set = [](const std::atomic<bool>* flag) { return flag != nullptr && flag->load(); };
    for (;;) {
        FileError error = open(false);
        // Success and errors other than EWOULDBLOCK return at once, even when waitForLock is set.
        if (error.code != EWOULDBLOCK || !context.waitForLock)
            return error;
        // A lock held elsewhere is waited for in steps, never in one wait that no stop could end.
        if (set(context.stop) || set(context.stopWaiting))
            return {ECANCELED, error.path};
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool MayStartMove(const PassContext& context) {
    if (context.gate == nullptr)
        return true;
    context.gate->WaitUntilOpen();
    // Read after the wait, so a stop set while the gate was held still prevents the move.
    return context.stop == nullptr || !context.stop->load();
}
