// The shared main of the test executables: every registered class, or the one named by the
// first argument, each run with Qt Test. HOME points at a fresh temporary folder, so the log,
// the local catalogue copy and the downloads of a test never touch the developer's files;
// TMPDIR points into it, so local sockets of one test never meet another test's.
#pragma once

#include <QObject>

using TestClassFactory = QObject *(*)();
int registerTestClass(const char *name, TestClassFactory factory);

#define ORLUMO_TEST_CLASS(Class)                                                                   \
    static const int orlumoTestRegistered##Class =                                                 \
        registerTestClass(#Class, []() -> QObject * { return new Class; });

// For a class that needs a resource other tests share (a fixed port, a fixed name in /tmp): as
// root it runs in network and mount namespaces of its own (support/isolated-test.sh), where
// nothing else can meet it; elsewhere CTest runs it alone, and a flock on
// /tmp/orlumo-test-lock-<lock> keeps other checkouts on this machine away meanwhile.
#define ORLUMO_TEST_CLASS_WITH_LOCK(Class, lock) ORLUMO_TEST_CLASS(Class)
