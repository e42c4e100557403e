// A time limit on waiting for a server's answer. The client library waits without limit
// for a server that stopped answering (a stopped or stuck server process, a machine gone
// while the network still looks open), and nothing on the waiting thread can end that
// wait. One thread of the program watches the sockets that statements wait on and shuts
// down the one whose limit passes: the wait then ends at once as a lost connection.
#pragma once

#include <chrono>
#include <cstdint>

class TAnswerWatch {
public:
    // Watches the connection of socket Socket (a descriptor, not taken over) for Limit;
    // a Socket below 0 is not watched.
    TAnswerWatch(int Socket, std::chrono::milliseconds Limit);
    // Stops watching.
    ~TAnswerWatch();
    TAnswerWatch(const TAnswerWatch&) = delete;
    TAnswerWatch& operator=(const TAnswerWatch&) = delete;

    // Gives the wait Limit again from now (a long answer that keeps coming, row by row).
    void Renew();
    // True once the limit passed and the connection was shut down.
    bool Expired() const;

private:
    std::uint64_t FId = 0;  // 0: nothing watched
    std::chrono::milliseconds FLimit;
};
