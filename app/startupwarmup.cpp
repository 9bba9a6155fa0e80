#include "app/startupwarmup.h"

#include <QByteArrayList>
#include <QFontDatabase>
#include <QImageReader>
#include <QStringList>

namespace {

// Both are filled once per process under their own locks, whichever thread asks first.
void load(StartupWarmUp::Part part)
{
    switch (part) {
    case StartupWarmUp::Part::FontDatabase:
        (void)QFontDatabase::families();
        break;
    case StartupWarmUp::Part::ImagePlugins:
        (void)QImageReader::supportedImageFormats();
        break;
    }
}

} // namespace

StartupWarmUp::StartupWarmUp(Part part) : m_thread(load, part) {}

StartupWarmUp::~StartupWarmUp()
{
    m_thread.join();
}
