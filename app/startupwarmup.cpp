#include "app/startupwarmup.h"

#include "app/bundledfonts.h"
#include "net/tlstrust.h"
#include "platform/fontconfiguration.h"

#include <QByteArrayList>
#include <QFontDatabase>
#include <QImageReader>
#include <QStringList>

#include <system_error>

StartupWarmUp::StartupWarmUp(Part part) : m_part(part), m_hasApplication(part != Part::Fonts)
{
    try {
        m_thread = std::thread(&StartupWarmUp::run, this);
    } catch (const std::system_error &) {
        // No thread to spare: finish or the first paint loads it.
    }
}

StartupWarmUp::~StartupWarmUp()
{
    // Only the thread matters here: what did not load was told by finish() or goes untold.
    QString error;
    (void)finish(error);
}

void StartupWarmUp::applicationCreated()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_hasApplication = true;
    }
    m_applicationCreated.notify_one();
}

void StartupWarmUp::waitForApplication()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_applicationCreated.wait(lock, [this] { return m_hasApplication; });
}

void StartupWarmUp::run()
{
    // The font configuration is the longest step to the first paint, and as long as the
    // application object's construction: read beside it, it is ready about when the window is.
    if (m_part == Part::Fonts)
        preloadSystemFontConfiguration();
    waitForApplication();
    load();
}

// Each is filled once per process under its own lock, whichever thread asks first.
void StartupWarmUp::load()
{
    switch (m_part) {
    case Part::Fonts:
        // Registering a font empties the font list, so the list is read after them.
        (void)loadBundledFonts(m_error);
        (void)QFontDatabase::families();
        break;
    case Part::ImagePlugins:
        (void)QImageReader::supportedImageFormats();
        break;
    case Part::TlsTrust:
        (void)TlsTrust::launcherSslConfiguration();
        break;
    }
    m_loaded = true;
}

bool StartupWarmUp::finish(QString &error)
{
    error = m_error;
    if (m_finished)
        return error.isEmpty();
    m_finished = true;
    applicationCreated();
    if (m_thread.joinable())
        m_thread.join();
    // A widget that looks its font up before the bundled ones are registered keeps the
    // fallback, so they cannot wait for the first paint.
    if (!m_loaded && m_part == Part::Fonts)
        load();
    error = m_error;
    return error.isEmpty();
}
