#include "server/TWorkerPool.h"

#include <algorithm>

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
        std::function<void()> job;
        {
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [this] { return FStopped || !FJobs.empty(); });
            if (FStopped)
                return;
            job = std::move(FJobs.front());
            FJobs.pop_front();
        }
        try {
            job();
        } catch (...) {  // a job answers for its own faults; the worker goes on
        }
    }
}
