// Runs the administrator script through the system's scripting service, as a process of its
// own (platform/applescript.h), and reads its outcome into the service's error dictionary.
// It blocks for as long as the password prompt is up and the command runs as root, so it is
// called on a worker thread, never on the GUI thread.
#pragma once

#include <QString>
#include <QVariantMap>

namespace AdministratorScript {

// Runs source and waits for it without a time limit: the user may take any time over the
// password, and stopping the scripting service would not stop root's command anyway. True when
// the script succeeded. False with errorInfo holding the error number (and message, when there
// is one) of the service's report; false with errorInfo empty when the service did not start,
// was ended by a signal or reported no error number, with a log line saying which.
[[nodiscard]] bool run(const QString &source, QVariantMap &errorInfo);

} // namespace AdministratorScript
