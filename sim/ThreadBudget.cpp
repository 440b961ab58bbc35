/*
 * Splits a fixed number of threads among the shares held, each known by a ticket from a rising
 * counter. A share's size is computed from the ticket list at each call, so a share that comes or
 * goes changes the others at once, and waiting lanes are notified to look again.
 */
#include "sim/ThreadBudget.h"

#include <algorithm>

namespace Vermalia {

ThreadBudget::ThreadBudget(int threads) : threads_(std::max(1, threads)) {}

int ThreadBudget::activeCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return int(tickets.size());
}

int ThreadBudget::shareOf(std::uint64_t ticket) const
{
    const int active = std::max(1, int(tickets.size()));
    const int position = int(std::lower_bound(tickets.begin(), tickets.end(), ticket) - tickets.begin());
    // 8 threads over 3 shares give 2 each with 2 left over, so positions 0 and 1 get 3 and
    // position 2 gets 2.
    const int share = threads_ / active + (position < threads_ % active ? 1 : 0);
    return std::max(1, share);
}

ThreadBudget::Share::Share(ThreadBudget& owner) : budget(owner)
{
    {
        std::lock_guard<std::mutex> guard(budget.lock);
        ticket = budget.nextTicket++;
        budget.tickets.push_back(ticket);
    }
    budget.changed.notify_all();
}

ThreadBudget::Share::~Share()
{
    {
        std::lock_guard<std::mutex> guard(budget.lock);
        // Tickets are appended in rising order under the lock, so the list is sorted and the
        // search lands on this share's own.
        budget.tickets.erase(std::lower_bound(budget.tickets.begin(), budget.tickets.end(), ticket));
    }
    budget.changed.notify_all();
}

int ThreadBudget::Share::threads() const
{
    std::lock_guard<std::mutex> guard(budget.lock);
    return budget.shareOf(ticket);
}

bool ThreadBudget::Share::waitForLane(int lane, const std::function<bool()>& finished) const
{
    std::unique_lock<std::mutex> guard(budget.lock);
    budget.changed.wait(guard, [&] { return finished() || lane < budget.shareOf(ticket); });
    return !finished();
}

void ThreadBudget::Share::wake() const
{
    {
        // Taking the lock orders the caller's change before any waiter's
        // next look at finished().
        std::lock_guard<std::mutex> guard(budget.lock);
    }
    budget.changed.notify_all();
}

} // namespace Vermalia
