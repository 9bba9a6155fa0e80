/*
 * Builds the HTML texts around one anchor: its address comes from the build settings, its span
 * sets the text colour, and both error texts append it after a line break.
 */
#include "support/supportlink.h"

#include <orlumo/buildconfig.h>

QString supportLink()
{
    return QStringLiteral("<a href='") + QString::fromUtf8(BuildConfig::supportRequestUrl) +
           QStringLiteral("'><span style='color: rgba(255, 255, 255, 0.6);'>Please click here to "
                          "contact Orlumo support.</span></a>");
}

QString unexpectedErrorText()
{
    return QStringLiteral("Unexpected error.<br>") + supportLink();
}

QString unexpectedServerResponseText()
{
    return QStringLiteral("Unexpected server response.<br>") + supportLink();
}
