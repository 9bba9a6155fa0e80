/*
 * Makes the link through composedText() and passes it as an argument to userText(), so
 * translatedText() can later rebuild both the sentence and the link's words.
 */
#include "support/supportlink.h"

#include "support/usertext.h"

#include <orlumo/buildconfig.h>

QString supportLink()
{
    // The markup is not for translators: only the words inside the link are.
    return composedText(
        QStringLiteral("<a href='%1'><span style='color: rgba(255, 255, 255, 0.6);'>%2</span></a>"),
        {QString::fromUtf8(BuildConfig::supportRequestUrl),
         userText(QT_TRANSLATE_NOOP("Messages", "Please click here to contact Orlumo support."))});
}

QString unexpectedErrorText()
{
    // A translation has to keep %1, or the link drops out.
    return userText(QT_TRANSLATE_NOOP("Messages", "Unexpected error.<br>%1"), {supportLink()});
}

QString unexpectedServerResponseText()
{
    return userText(QT_TRANSLATE_NOOP("Messages", "Unexpected server response.<br>%1"),
                    {supportLink()});
}
