#pragma once

// A ThreadBudget is shared by several evaluations that run on threads of their
// own; every member may be called from any thread, under the budget's lock.
// It must outlive every Share taken from it. A Share is made, used and
// destroyed by one evaluation; its lanes call threads() and waitForLane().

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace Vermalia {

// The threads that a group of evaluations may keep busy together. Each
// evaluation in progress holds a Share; the threads are split evenly between
// the shares held at the moment, the ones left over going to the earliest.
// When an evaluation ends, the others' shares grow and their waiting lanes
// start on the items still to do.
class ThreadBudget
{
public:
    explicit ThreadBudget(int threads);
    ThreadBudget(const ThreadBudget&) = delete;
    ThreadBudget& operator=(const ThreadBudget&) = delete;

    int threads() const { return threads_; }
    // The shares held at the moment.
    int activeCount() const;

    class Share
    {
    public:
        explicit Share(ThreadBudget& budget);
        ~Share();
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

        // This evaluation's threads now: at least 1.
        int threads() const;
        // The budget's threads: the most lanes a share may ever use.
        int capacity() const { return budget.threads(); }
        // Blocks until lane (0 is never held back) is within threads() or
        // finished() is true; whether the lane may take an item. finished()
        // is read under the budget's lock, so whoever makes it true calls
        // wake() afterwards.
        bool waitForLane(int lane, const std::function<bool()>& finished) const;
        // Wakes every waiting lane of every share to look again.
        void wake() const;

    private:
        ThreadBudget& budget;
        std::uint64_t ticket;
    };

private:
    int shareOf(std::uint64_t ticket) const; // under lock

    const int threads_;
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::uint64_t nextTicket = 0;
    std::vector<std::uint64_t> tickets; // of the shares held, ascending
};

} // namespace Vermalia
