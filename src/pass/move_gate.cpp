/*
 * Counts nested holds under one mutex; waiting moves sleep on the condition variable until the
 * count is zero.
 */
#include "pass/move_gate.h"

void CMoveGate::Hold() {
    std::lock_guard lock(lock_);
    ++holds_;
}

void CMoveGate::Release() {
    {
        std::lock_guard lock(lock_);
        // A Release without a matching Hold leaves the count at zero, not negative.
        if (holds_ > 0)
            --holds_;
        if (holds_ != 0)
            return;
    }
    opened_.notify_all();
}

void CMoveGate::WaitUntilOpen() const {
    std::unique_lock lock(lock_);
    if (holds_ == 0)
        return;
    ++waiting_;
    opened_.wait(lock, [this] { return holds_ == 0; });
    --waiting_;
}

int CMoveGate::Waiting() const {
    std::lock_guard lock(lock_);
    return waiting_;
}
