#include "data/tables/TAnswerWatch.h"

#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

// The one watching thread, started on first use and ended when the program ends.
class TWatcher {
public:
    static TWatcher& Instance()
    {
        static TWatcher watcher;
        return watcher;
    }

    ~TWatcher()
    {
        {
            const std::lock_guard lock(FMutex);
            FStop = true;
        }
        FWake.notify_one();
        if (FThread.joinable())
            FThread.join();
    }

    std::uint64_t Add(int Socket, std::chrono::milliseconds Limit)
    {
        // A descriptor of our own: the client library may close its own while we watch,
        // and its number be given to another file.
        const int socket = ::fcntl(Socket, F_DUPFD_CLOEXEC, 0);
        if (socket < 0)
            return 0;
        const TClock::time_point deadline = TClock::now() + Limit;
        const std::lock_guard lock(FMutex);
        if (!FThread.joinable())
            FThread = std::thread(&TWatcher::Run, this);
        const std::uint64_t id = ++FLastId;
        FEntries.emplace(id, TEntry{socket, deadline, false});
        // Deadlines only grow later: the thread is woken only when it waits for none.
        if (!FPlanned || deadline < *FPlanned)
            FWake.notify_one();
        return id;
    }

    void Renew(std::uint64_t Id, std::chrono::milliseconds Limit)
    {
        const std::lock_guard lock(FMutex);
        if (const auto found = FEntries.find(Id); found != FEntries.end() && !found->second.Expired)
            found->second.Deadline = TClock::now() + Limit;
    }

    bool Expired(std::uint64_t Id)
    {
        const std::lock_guard lock(FMutex);
        const auto found = FEntries.find(Id);
        return found != FEntries.end() && found->second.Expired;
    }

    void Remove(std::uint64_t Id)
    {
        std::optional<int> socket;
        {
            const std::lock_guard lock(FMutex);
            if (const auto found = FEntries.find(Id); found != FEntries.end()) {
                socket = found->second.Socket;
                FEntries.erase(found);
            }
        }
        if (socket)
            ::close(*socket);
    }

private:
    struct TEntry {
        int Socket;
        TClock::time_point Deadline;
        bool Expired;
    };

    TWatcher() = default;

    void Run()
    {
        std::unique_lock lock(FMutex);
        while (!FStop) {
            const TClock::time_point now = TClock::now();
            FPlanned.reset();
            for (auto& [id, entry] : FEntries) {
                if (entry.Expired)
                    continue;
                if (entry.Deadline <= now) {
                    // Both ways: the waiting read ends, and so does any write still queued.
                    ::shutdown(entry.Socket, SHUT_RDWR);
                    entry.Expired = true;
                } else if (!FPlanned || entry.Deadline < *FPlanned) {
                    FPlanned = entry.Deadline;
                }
            }
            if (FPlanned)
                FWake.wait_until(lock, *FPlanned);
            else
                FWake.wait(lock);
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::map<std::uint64_t, TEntry> FEntries;
    std::uint64_t FLastId = 0;
    std::optional<TClock::time_point> FPlanned;  // when the thread looks next; none while it waits for work
    bool FStop = false;
    std::thread FThread;
};

}  // namespace

TAnswerWatch::TAnswerWatch(int Socket, std::chrono::milliseconds Limit) : FLimit(Limit)
{
    if (Socket >= 0)
        FId = TWatcher::Instance().Add(Socket, Limit);
}

TAnswerWatch::~TAnswerWatch()
{
    if (FId != 0)
        TWatcher::Instance().Remove(FId);
}

void TAnswerWatch::Renew()
{
    if (FId != 0)
        TWatcher::Instance().Renew(FId, FLimit);
}

bool TAnswerWatch::Expired() const
{
    return FId != 0 && TWatcher::Instance().Expired(FId);
}
