#include "server/TWorkerPool.h"

#include <algorithm>
#include <chrono>

namespace {

// One short breath of a spinning thread, kind to a sibling on the same core.
void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

TWorkerPool::TWorkerPool(int Threads, std::size_t MaxWaiting) : FMaxWaiting(MaxWaiting)
{
    for (int i = 0; i < std::max(1, Threads); ++i)
        FThreads.emplace_back(&TWorkerPool::Run, this);
}

TWorkerPool::~TWorkerPool()
{
    Stop();
}

bool TWorkerPool::Submit(std::function<void()> Job)
{
    {
        const std::lock_guard lock(FMutex);
        if (FStopped || FJobs.size() >= FMaxWaiting)
            return false;
        FJobs.push_back(std::move(Job));
        ++FQueued;
        if (FSleeping == 0)
            return true;
    }
    FWake.notify_one();
    return true;
}

void TWorkerPool::Stop()
{
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock(FMutex);
        FStopped = true;
        dropped.swap(FJobs);
    }
    FWake.notify_all();
    // Outside the lock: a dropped job's captures may do work as they go.
    dropped.clear();
    for (std::thread& thread : FThreads)
        if (thread.joinable())
            thread.join();
}

void TWorkerPool::Run()
{
    for (;;) {
        // A worker that has just finished looks for the next job a little while before it
        // sleeps: waking a sleeping thread costs more than a short calculation.
        const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
        while (FQueued.load(std::memory_order_relaxed) == 0 && std::chrono::steady_clock::now() < spinUntil)
            Pause();
        std::function<void()> job;
        {
            std::unique_lock lock(FMutex);
            ++FSleeping;
            FWake.wait(lock, [this] { return FStopped || !FJobs.empty(); });
            --FSleeping;
            if (FStopped)
                return;
            job = std::move(FJobs.front());
            FJobs.pop_front();
            --FQueued;
        }
        try {
            job();
        } catch (...) {  // a job answers for its own faults; the worker goes on
        }
    }
}
