#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

class QFile;
class QFileDevice;

namespace petaro {

// Why an operation on a file failed, in Japanese.
QString fileErrorText(const QFileDevice &file);

// Why a file could not be opened, in Japanese.
QString openFailureReason(const QFile &file);

// A random-access file of fixed-length records, opened once and kept open
// for the run. Every write is checked and handed to the operating system
// before it returns. A write that fails puts the record's old bytes back,
// so a failure never leaves a record torn or the file shortened.
class RecordFile
{
public:
    explicit RecordFile(int recordLength);
    ~RecordFile();
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;

    // Opens (creating it empty when missing) the file for reading and
    // writing. On failure returns false with a reason in Japanese.
    bool open(const QString &path, QString *error);

    // Uses a device the caller opened (tests inject failing devices).
    void openDevice(std::unique_ptr<QIODevice> device, const QString &path);

    // Lets go of the file (start-up gives up on it).
    void close() { m_device.reset(); }

    bool isOpen() const;
    QString path() const { return m_path; }
    qint64 size() const;

    // Length of the file when it was opened.
    qint64 sizeAtOpen() const { return m_sizeAtOpen; }

    // Record n (from 1). Bytes beyond the end of the file come back missing:
    // the result is shorter than the record length (empty when wholly out).
    QByteArray read(int n) const;

    // Writes record n (from 1), `bytes` exactly one record long. Returns
    // false, with a reason in Japanese, when the write did not complete.
    bool write(int n, const QByteArray &bytes, QString *error);

    // Before the first write of a run, a non-empty file is copied to
    // "<path>.bak". On by default.
    void setKeepBackup(bool keep) { m_keepBackup = keep; }

private:
    void makeBackup();
    bool recoverVanished(QString *error);
    bool writeAt(qint64 pos, const QByteArray &bytes);

    int m_recordLength;
    std::unique_ptr<QIODevice> m_device;
    QString m_path;
    qint64 m_sizeAtOpen = 0;
    bool m_keepBackup = true;
    bool m_backupDone = false;
};

} // namespace petaro
