// Reads a zip archive through minizip's unzip layer and extracts it below a folder. Nothing is
// written, created or deleted through a symbolic link: links the archive brings are created
// after every file, and links an earlier extraction left behind are replaced, never followed.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class Unzipper : public QObject
{
    Q_OBJECT
public:
    // File data is copied through one buffer of this size, whatever the archive's size.
    static constexpr qint64 chunkSize = 256 * 1024;

    explicit Unzipper(QObject *parent = nullptr);
    ~Unzipper() override;

    // Opens the archive at path, closing one opened before. Error: "Error code 1.".
    [[nodiscard]] bool open(const QString &path, QString &error);

    // Extracts every entry below targetFolder and appends each path written to files: folders
    // with a trailing "/", files and links without. The result is that of the last regular
    // file extracted (false for an archive without one); error keeps the last failure.
    [[nodiscard]] bool extractAll(const QString &targetFolder, QStringList &files, QString &error);

    void close();

private:
    void *archive = nullptr;
};
