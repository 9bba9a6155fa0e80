// bench_first_request [wait]: the launcher's own entry, with a loopback listener standing in for
// the web site at the build's web site address (bench/run builds with a loopback one). Without "wait" the process leaves as soon as the catalogue request's connection
// arrives: process start to the first catalogue request, trust list included. With "wait" it
// takes the connection and never answers, so that the window waits for the catalogue for as
// long as the caller lets it run (the idle figure).
#include "app/launcherentry.h"

#include <orlumo/buildconfig.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char *argv[])
{
    const bool wait = argc > 1 && std::strcmp(argv[1], "wait") == 0;
    const char *host = BuildConfig::websiteHostName;
    const char *colon = std::strrchr(host, ':');
    if (std::strncmp(host, "127.0.0.1:", 10) != 0 || !colon) {
        std::fprintf(stderr, "the web site is not on the loopback interface: %s\n", host);
        return 2;
    }
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int reuse = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(std::atoi(colon + 1)));
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0) {
        std::perror(host);
        return 1;
    }
    std::thread([listener, wait] {
        const int connection = accept(listener, nullptr, nullptr);
        if (!wait || connection < 0)
            _exit(connection < 0 ? 1 : 0);
        for (;;)
            pause();
    }).detach();
    int launcherArgc = 1; // the launcher's own command line, without this program's argument
    return runLauncher(launcherArgc, argv);
}
