// A loopback listener at the build's web site address (bench/run builds with a loopback one),
// standing in for the web site the catalogue comes from. It takes the catalogue request's
// connection and either ends the process there or once the request has come through it (the
// first-request figures), or holds it and never answers, so that the window waits for its catalogue as it does during a real start. Without
// it the request was refused at once and the launcher built its error box before or right after
// the first paint, which the start-up figure then counted.
#pragma once

#include <orlumo/buildconfig.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

enum class StandInMode { LeaveOnConnection, HoldConnection };

// What LeaveOnConnection does with the connection before the process ends: true to end it with
// status 0. Empty: nothing, the connection's arrival is the end.
using StandInConnection = std::function<bool(int connection)>;

// Listens at the web site address on a thread of its own. False, with the reason on standard
// error, when the address is not on the loopback interface or cannot be bound.
inline bool startWebsiteStandIn(StandInMode mode, StandInConnection onConnection = {})
{
    const char *host = BuildConfig::websiteHostName;
    const char *colon = std::strrchr(host, ':');
    if (std::strncmp(host, "127.0.0.1:", 10) != 0 || !colon) {
        std::fprintf(stderr, "the web site is not on the loopback interface: %s\n", host);
        return false;
    }
    // Closed on exec: the launcher starts tools beside its catalogue request, and a tool that
    // inherited the listener would hold the port after this process ended, so the next run's
    // stand-in could not listen there.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(std::atoi(colon + 1)));
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0) {
        std::perror(host);
        return false;
    }
    std::thread([listener, mode, onConnection] {
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (mode == StandInMode::LeaveOnConnection || connection < 0)
            _exit(connection < 0 || (onConnection && !onConnection(connection)) ? 1 : 0);
        for (;;)
            pause();
    }).detach();
    return true;
}
