// Loads, on a thread of its own, something that the window's first paint needs and that any
// thread may load, so that the main thread finds it ready or nearly so.
#pragma once

#include <QString>

#include <thread>

class StartupWarmUp
{
public:
    enum class Part {
        Fonts,        // the system's font configuration and font list, and the bundled fonts
        ImagePlugins, // every image format plugin, which an image reader asks in turn
        TlsTrust,     // the HTTPS trust list, which the catalogue request waits for
    };

    // Needs the application object; starts at once, or not at all when no thread can be made.
    explicit StartupWarmUp(Part part);
    // Finishes the part unless finish() did.
    ~StartupWarmUp();

    StartupWarmUp(const StartupWarmUp &) = delete;
    StartupWarmUp &operator=(const StartupWarmUp &) = delete;

    // Waits for the thread; without one, loads the part here if it cannot wait for the first
    // paint (the bundled fonts). Empty when all is loaded, else what could not be. The
    // thread needs the application object until this returns.
    QString finish();

private:
    void load();

    Part m_part;
    bool m_finished = false;
    bool m_loaded = false;
    QString m_error;
    std::thread m_thread;
};
