// The install log lines written since the object was made. initLogFile must have run.
#pragma once

#include "testutil.h"

#include <QStringList>

class LogTail
{
public:
    LogTail() : m_start(TestUtil::logMessages().size()) {}
    QStringList lines() const { return TestUtil::logMessages().mid(m_start); }

private:
    qsizetype m_start;
};
