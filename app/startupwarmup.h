// Loads, on a thread of its own, something that the window's first paint needs and that any
// thread may load, so that the main thread finds it ready or nearly so.
#pragma once

#include <thread>

class StartupWarmUp
{
public:
    enum class Part {
        FontDatabase, // the system's font configuration and font list
        ImagePlugins, // every image format plugin, which an image reader asks in turn
        TlsTrust,     // the HTTPS trust list, which the catalogue request waits for
    };

    // Needs the application object; starts at once, or not at all when no thread can be made.
    explicit StartupWarmUp(Part part);
    // Waits for the thread, which needs the application object until it ends.
    ~StartupWarmUp();

    StartupWarmUp(const StartupWarmUp &) = delete;
    StartupWarmUp &operator=(const StartupWarmUp &) = delete;

private:
    std::thread m_thread;
};
