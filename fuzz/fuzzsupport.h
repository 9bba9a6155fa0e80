// What every fuzz target shares: Qt's messages are dropped, so that a run prints only what
// libFuzzer itself reports.
#pragma once

#include <QtGlobal>

inline void silenceQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

#define ORLUMO_FUZZ_QUIET_INIT                                                                     \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)                                           \
    {                                                                                              \
        silenceQtMessages();                                                                       \
        return 0;                                                                                  \
    }
