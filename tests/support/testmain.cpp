#include "testmain.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {
std::vector<std::pair<const char *, TestClassFactory>> &registry()
{
    static std::vector<std::pair<const char *, TestClassFactory>> classes;
    return classes;
}
} // namespace

int registerTestClass(const char *name, TestClassFactory factory)
{
    registry().emplace_back(name, factory);
    return int(registry().size());
}

int main(int argc, char *argv[])
{
    QTemporaryDir home(QDir::tempPath() + "/orlumo-test-home-XXXXXX");
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot make a temporary HOME\n");
        return 2;
    }
    qputenv("HOME", QFile::encodeName(home.path()));
    // The per-user folders must follow HOME too, or the local catalogue copy would not.
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qunsetenv(variable);
    // Local sockets with a plain name, the Depot app's command channel among them, live in the
    // temporary folder. One of its own per test keeps test runs on one machine from answering
    // each other, as the per-user temporary folder does on macOS.
    const QString temporary = home.path() + "/tmp";
    if (!QDir().mkpath(temporary)) {
        std::fprintf(stderr, "cannot make a temporary folder in HOME\n");
        return 2;
    }
    qputenv("TMPDIR", QFile::encodeName(temporary));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    std::vector<char *> arguments(argv, argv + argc);
    const char *only = nullptr;
    if (arguments.size() > 1 && arguments[1][0] != '-') {
        only = arguments[1];
        arguments.erase(arguments.begin() + 1);
    }
    int count = int(arguments.size());
    QApplication application(count, arguments.data());
    QCoreApplication::setApplicationName("Orlumo Depot Launcher");
    QCoreApplication::setOrganizationName("Orlumo");
    QCoreApplication::setOrganizationDomain("com.orlumo");

    // Qt's per-user folders follow HOME on Linux; on macOS they come from the system's user
    // record, and only Qt's test mode puts them under HOME. Without one of the two, parallel
    // tests would share the runner's real data folder.
    const auto followsHome = [&home] {
        return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            .startsWith(home.path() + QLatin1Char('/'));
    };
    if (!followsHome())
        QStandardPaths::setTestModeEnabled(true);
    if (!followsHome()) {
        std::fprintf(stderr, "the per-user data folder does not follow HOME\n");
        return 2;
    }

    int failures = 0;
    bool ran = false;
    for (const auto &[name, factory] : registry()) {
        if (only && qstrcmp(only, name) != 0)
            continue;
        ran = true;
        std::unique_ptr<QObject> test(factory());
        failures += QTest::qExec(test.get(), count, arguments.data());
    }
    if (!ran) {
        std::fprintf(stderr, "no test class named %s\n", only ? only : "(any)");
        return 2;
    }
    return failures;
}
