#ifndef TARROW_TESTS_NET_SCRIPTEDSERVER_H
#define TARROW_TESTS_NET_SCRIPTEDSERVER_H

// A scripted TCP peer on loopback for the link tests. It runs on the test's
// own thread: Pump accepts pending connections and reads what they sent,
// so a test alternates Pump with the engines' Update (TestWait::Until) until
// what it expects has come. Connections are numbered from 0 in accept order.

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "VorlTestBytes.h"
#include "support/TestWait.h"

class CScriptedServer {
public:
    CScriptedServer() : listener(-1), port(0) {}
    ~CScriptedServer()
    {
        for (Peer& p : peers) {
            if (p.fd >= 0) close(p.fd);
        }
        if (listener >= 0) close(listener);
    }

    // Listens on 127.0.0.1 at a free port; the port, or 0.
    int Listen()
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0) return 0;
        int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a;
        memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener, (sockaddr*)&a, sizeof a) != 0 || listen(listener, 128) != 0) return 0;
        socklen_t n = sizeof a;
        getsockname(listener, (sockaddr*)&a, &n);
        port = ntohs(a.sin_port);
        return port;
    }
    int Port() const { return port; }
    int Count() const { return (int)peers.size(); }
    bool IsOpen(int i) const { return i < Count() && peers[i].fd >= 0; }
    bool PeerClosed(int i) const { return i < Count() && peers[i].eof; }
    Bytes& Received(int i) { return peers[i].in; }

    // Accepts what is pending and reads what has come, waiting at most
    // timeoutMs for the first of either.
    void Pump(int timeoutMs)
    {
        std::vector<pollfd> fds;
        fds.push_back({ listener, POLLIN, 0 });
        for (Peer& p : peers) fds.push_back({ p.fd >= 0 && !p.eof ? p.fd : -1, POLLIN, 0 });
        if (poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
        for (size_t i = 1; i < fds.size(); i++) {
            if (fds[i].revents) ReadPeer(peers[i - 1]);
        }
        if (fds[0].revents & POLLIN) {
            const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) peers.push_back(Peer{ fd, {}, false });
        }
    }

    // Writes all the bytes (blocking).
    bool Send(int i, const Bytes& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = send(peers[i].fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += (size_t)n;
        }
        return true;
    }
    // Closes the connection; with reset the peer gets an RST.
    void Close(int i, bool reset = false)
    {
        if (peers[i].fd < 0) return;
        if (reset) {
            linger l = { 1, 0 };
            setsockopt(peers[i].fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        close(peers[i].fd);
        peers[i].fd = -1;
    }
    // Takes the first n received bytes of a connection.
    Bytes Take(int i, size_t n)
    {
        Bytes& in = peers[i].in;
        if (n > in.size()) n = in.size();
        Bytes out(in.begin(), in.begin() + n);
        in.erase(in.begin(), in.begin() + n);
        return out;
    }

private:
    struct Peer {
        int fd;
        Bytes in;
        bool eof;
    };
    void ReadPeer(Peer& p)
    {
        uint8_t buffer[65536];
        const ssize_t n = recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) p.in.insert(p.in.end(), buffer, buffer + n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR)) p.eof = true;
    }

    int listener;
    int port;
    std::vector<Peer> peers;
};

#endif
