// Plain sockets for load tests, lighter than one QTcpSocket each: many connections to the
// service on loopback, written to and read with poll(2) from one thread.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace ServerTest {

// Lets the test hold Count sockets and more.
inline void AllowDescriptors(rlim_t Count)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < Count) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? Count : std::min(Count, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// One non-blocking connection to 127.0.0.1:Port; -1 when it cannot be made.
inline int ConnectRaw(quint16 Port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Writes all of Bytes (blocking briefly as needed); false when the connection refused them.
inline bool WriteRaw(int Fd, const QByteArray& Bytes)
{
    qsizetype at = 0;
    while (at < Bytes.size()) {
        const ssize_t n = ::send(Fd, Bytes.constData() + at, std::size_t(Bytes.size() - at), MSG_NOSIGNAL);
        if (n > 0) {
            at += n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{Fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        return false;
    }
    return true;
}

// Reads what each of Fds has within TimeoutMs, appending to Received; Closed[i] becomes
// true when the peer closed connection i.
inline void ReadRaw(const std::vector<int>& Fds, std::vector<QByteArray>& Received, std::vector<bool>& Closed,
                    int TimeoutMs)
{
    std::vector<pollfd> polls;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < Fds.size(); ++i)
        if (!Closed[i]) {
            polls.push_back({Fds[i], POLLIN, 0});
            which.push_back(i);
        }
    if (polls.empty() || ::poll(polls.data(), polls.size(), TimeoutMs) <= 0)
        return;
    char buffer[16384];
    for (std::size_t k = 0; k < polls.size(); ++k) {
        if (!(polls[k].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const std::size_t i = which[k];
        for (;;) {
            const ssize_t n = ::recv(Fds[i], buffer, sizeof buffer, 0);
            if (n > 0) {
                Received[i].append(buffer, n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                Closed[i] = true;
            break;
        }
    }
}

}  // namespace ServerTest
