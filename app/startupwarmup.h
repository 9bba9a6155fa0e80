// Loads, on a thread of its own, something that the window's first paint needs and that any
// thread may load, so that the main thread finds it ready or nearly so.
#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

class StartupWarmUp
{
public:
    enum class Part {
        Fonts,        // the system's font configuration, then the font list and the bundled fonts
        ImagePlugins, // every image format plugin, which an image reader asks in turn
        TlsTrust,     // the HTTPS trust list, which the catalogue request waits for
    };

    // Starts at once, or not at all when no thread can be made. Fonts may be made before the
    // application object: its thread reads the system's font configuration, which needs none,
    // and goes on to Qt's font list once applicationCreated() or finish() says the object
    // exists. The other parts need the application object.
    explicit StartupWarmUp(Part part);
    // Finishes the part unless finish() did.
    ~StartupWarmUp();

    StartupWarmUp(const StartupWarmUp &) = delete;
    StartupWarmUp &operator=(const StartupWarmUp &) = delete;

    // The application object exists from now on.
    void applicationCreated();

    // Needs the application object. Waits for the thread; without one, loads the part here if
    // it cannot wait for the first paint (the bundled fonts). True when all is loaded; false
    // with what could not be in error. The thread needs the application object until this
    // returns.
    [[nodiscard]] bool finish(QString &error);

private:
    void run();
    void load();
    void waitForApplication();

    Part m_part;
    bool m_finished = false;
    bool m_loaded = false;
    QString m_error;
    std::mutex m_mutex;
    std::condition_variable m_applicationCreated;
    bool m_hasApplication = false;
    std::thread m_thread;
};
