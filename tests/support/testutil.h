// Small helpers the tests share.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace TestUtil {

// Build and source folders of the tests, and the built launcher.
QString sourceDir();
QString binaryDir();
QString launcherPath();
// True for the package path the administrator command hands the installer: its own copy in
// the folder it made under /tmp (a flat package under its own name, the item in its own
// extraction of the zip archive, or the item on the volume of its image copy), a folder that
// is gone once the command has ended.
bool isPrivateInstallCopy(const QString &path);
// The lines of an attacker's marker file (each "<command line> <- <parent's command line>")
// written from inside the administrator command: by its own shell (the one that makes root's
// folder), a process that shell started, or a process naming root's folder. The scripting
// service's layers and the env that empties the environment start before the command can act,
// and their lines are not counted.
QStringList marksInsideTheAdministratorCommand(const QString &markerFile);
// What an attacker's BASH_ENV (folder/attack.sh) and PERL5OPT=-MOrlumoAttack with
// PERL5LIB=folder would run: each appends such a line to markerFile.
[[nodiscard]] bool writeAttackerPayloads(const QString &folder, const QString &markerFile);

// The attacker's variables ("NAME=value", "<dir>" and "<marker>" replaced by the folder and the
// marker file) set in this process for as long as the object lives, what they replaced put back
// after. With LD_PRELOAD among them, a sanitizer build's processes are told not to refuse a
// library loaded before the sanitizer's runtime (their own rule, not the attack's effect).
class AttackerEnvironment
{
public:
    AttackerEnvironment(const QStringList &variables, const QString &folder, const QString &marker);
    ~AttackerEnvironment();
    AttackerEnvironment(const AttackerEnvironment &) = delete;
    AttackerEnvironment &operator=(const AttackerEnvironment &) = delete;

private:
    struct Saved
    {
        QByteArray name;
        bool wasSet = false;
        QByteArray value;
    };
    void set(const QByteArray &name, const QByteArray &value);
    QList<Saved> m_saved;
};

// The install log of the current HOME and its lines (without time stamps when asked).
QString installLogPath();
QByteArray readFile(const QString &path);
[[nodiscard]] bool writeFile(const QString &path, const QByteArray &data);
// The log's lines with the "<ctime>:" prefix removed from those that carry one.
QStringList logMessages(const QString &path = installLogPath());
// A path's permission bits with set-user-ID and the like (07777; 0 when it cannot be read), and
// whether it is a link, neither following a link.
mode_t permissionsAt(const QString &path);
bool isLink(const QString &path);
// Every item below root, links not followed, hidden ones too, sorted: "path/" for a folder,
// "path mode sha256" for a file (the mode in octal), "path -> target" for a link (its target
// made absolute).
QStringList treeOf(const QString &root);

// data in the gzip format, made by the gzip tool (empty when it fails).
QByteArray gzip(const QByteArray &data);
// A gzip stream that inflates to count copies of unit, made without ever holding them all:
// unit is deflated once and its block repeated (a gzip bomb of gigabytes in a few MiB).
QByteArray gzipRepeated(const QByteArray &unit, int count);

} // namespace TestUtil
