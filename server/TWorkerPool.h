// A bounded pool of worker threads for what must not run on the I/O threads: a job waits
// in a queue of limited length, and a job that finds the queue full is refused at once
// (the caller answers 503) rather than piling up behind a slow one. A worker that has just
// finished a job looks for the next one for a moment before it sleeps: a calculation takes
// less time than waking a sleeping thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TWorkerPool {
public:
    // Threads workers (at least one); at most MaxWaiting jobs wait for one.
    TWorkerPool(int Threads, std::size_t MaxWaiting);
    // Stop, then joins.
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    // Queues Job; false when MaxWaiting jobs wait already or the pool has stopped.
    bool Submit(std::function<void()> Job);
    // Takes no more jobs, drops those still waiting, lets each worker finish its own and ends them.
    void Stop();
    // Workers.
    int Threads() const { return int(FThreads.size()); }

private:
    void Run();

    std::mutex FMutex;
    std::atomic<std::size_t> FQueued{0};
    std::size_t FSleeping = 0;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FJobs;
    std::size_t FMaxWaiting;
    bool FStopped = false;
    std::vector<std::thread> FThreads;
};
