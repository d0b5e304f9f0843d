/*
 * Turns the exception of a failed std::thread start into a false result; a shared counter can
 * force the same failure through the same catch.
 */
#include "platform/threadstart.h"

#include <atomic>
#include <cerrno>
#include <system_error>

namespace platform {

namespace {
std::atomic<int> s_refusals{0};

bool TakeRefusal()
{
    // A failed exchange reloads left, so starts racing on several threads take no more refusals
    // than were set.
    int left = s_refusals.load();
    while (left > 0)
        if (s_refusals.compare_exchange_weak(left, left - 1))
            return true;
    return false;
}
} // namespace

bool StartThread(std::thread &thread, std::function<void()> body)
{
    try {
        if (TakeRefusal())
            throw std::system_error(EAGAIN, std::generic_category(), "thread limit");
        thread = std::thread(std::move(body));
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

void RefuseThreadStarts(int count) { s_refusals = count; }

} // namespace platform
