// The crash-reporting client library, loaded at run time. Without it the launcher runs
// without crash reports.
#pragma once

#include <QtGlobal>

namespace platform {

// Address of an export of the client library, loading the library on first use; null when
// the library or the export is missing.
QFunctionPointer crashClientSymbol(const char *name);

} // namespace platform
