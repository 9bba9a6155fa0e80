// The downloadable icons and their process-wide registry.
#include "catalog/selfdownloadingicon.h"
#include "testmain.h"

#include <QTest>

class SelfDownloadingIconTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyUrlGivesNoIcon();
};

void SelfDownloadingIconTest::emptyUrlGivesNoIcon()
{
    // No address means no icon object at all: the result is a null pointer, which callers must
    // test before use.
    QCOMPARE(downloadIcon(QString()), nullptr);
}

ORLUMO_TEST_CLASS(SelfDownloadingIconTest)

#include "tst_selfdownloadingicon.moc"
