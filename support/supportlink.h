// The rich-text link to the support request form that ends several user-facing error texts.
#pragma once

#include <QString>

QString supportLink();

// "Unexpected error.<br>" and the link: a failure the user cannot mend alone.
QString unexpectedErrorText();

// "Unexpected server response.<br>" and the link: a catalogue the launcher cannot use.
QString unexpectedServerResponseText();
