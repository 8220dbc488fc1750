#pragma once

#include <condition_variable>
#include <mutex>

/// Lets a front end hold a run between moves: while the gate is held (by a question on screen, say), no file starts
/// to move and no file starts to go back; the moves in flight finish, and measuring goes on. Any thread may hold and
/// release it; holds nest.
class CMoveGate {
public:
    void Hold();
    /// Ends one Hold; the last one lets the waiting moves go on.
    void Release();
    /// Returns once the gate is not held.
    void WaitUntilOpen() const;
    /// How many moves wait at the gate now.
    int Waiting() const;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable opened_;
    int holds_ = 0;
    mutable int waiting_ = 0;
};
