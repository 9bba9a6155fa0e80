#include "app/startupwarmup.h"

#include "net/tlstrust.h"

#include <QByteArrayList>
#include <QFontDatabase>
#include <QImageReader>
#include <QStringList>

#include <system_error>

namespace {

// Each is filled once per process under its own lock, whichever thread asks first.
void load(StartupWarmUp::Part part)
{
    switch (part) {
    case StartupWarmUp::Part::FontDatabase:
        (void)QFontDatabase::families();
        break;
    case StartupWarmUp::Part::ImagePlugins:
        (void)QImageReader::supportedImageFormats();
        break;
    case StartupWarmUp::Part::TlsTrust:
        (void)TlsTrust::launcherSslConfiguration();
        break;
    }
}

} // namespace

StartupWarmUp::StartupWarmUp(Part part)
{
    try {
        m_thread = std::thread(load, part);
    } catch (const std::system_error &) {
        // No thread to spare: the first paint loads it, as it would without the warm-up.
    }
}

StartupWarmUp::~StartupWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}
