#pragma once

#include "platform/files/privatefile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace petaro {

class RecordFile;

// What the user is told when a damaged file's original bytes were kept at
// `copyPath`: what was wrong, what was reset (`reset`, empty when nothing
// was), and where the original is.
QString damagedFileMessage(const RecordFile &file, const QString &copyPath, const QString &reset);

// A random-access file of fixed-length records, opened once and kept open
// for the run. Only the records the program uses are read, once, when the
// file is opened; a write that would not change the file's bytes is not
// made. Every write is checked and handed to the operating system before it
// returns; a durable write, and sync(), also wait for the disk. A write that
// fails puts the record's old bytes back, so a failure never leaves a record
// torn or the file shortened. A file deleted while open, or its whole
// folder, is made again with everything the file held.
class RecordFile
{
public:
    // A complete file holds `records` records; one of at least
    // `shortestWhole` bytes (and no longer) holds everything the program
    // reads.
    RecordFile(int recordLength, int records, qint64 shortestWhole);
    ~RecordFile();
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;

    // Opens (creating it empty when missing) the file for reading and
    // writing, and reads its records. On failure returns false with a
    // reason in Japanese.
    bool open(const QString &path, QString *error);

    // Uses a file the caller opened (tests inject failing ones).
    void openFile(std::unique_ptr<PrivateFile> file, const QString &path);

    // Lets go of the file (start-up gives up on it).
    void close() { m_file.reset(); }

    bool isOpen() const { return m_file != nullptr; }
    // How often the file was made again in this run after it (or its whole
    // folder) was deleted.
    int remadeCount() const { return m_remade; }
    QString path() const { return m_path; }
    qint64 size() const { return m_size; }

    // Whether another program changed the file since this one last read or
    // wrote it: wrote into it, put another file at its name (a sync tool
    // does, and so does a restored copy), or took it away.
    enum class Outside { Same, Changed, Replaced, Gone };
    Outside outside() const;
    // Takes in what another program made of the file: reads it again, or
    // opens the new file at the name in place of the one held, so no later
    // write goes to a file that was renamed away. False, with a reason in
    // Japanese, when the new file cannot be used; the held one stays then.
    bool takeOutside(QString *error);
    // The file held, as this program last read or wrote it.
    FileStamp stamp() const { return m_stamp; }

    // What was wrong with the file when it was opened.
    enum class Damage { None, Short, Long, Unreadable };
    Damage damage() const { return m_damage; }

    // Record n (from 1). Bytes that are not in the file, or could not be
    // read, come back missing: the result is shorter than the record length
    // (empty when wholly out).
    QByteArray read(int n) const;

    // Writes record n (from 1), `bytes` exactly one record long; `durable`
    // also waits until the file is on the disk. Returns false, with a
    // reason in Japanese, when the write did not complete.
    bool write(int n, const QByteArray &bytes, QString *error, bool durable = false);

    // Waits until every write made so far is on the disk, the file made
    // again first when it was deleted meanwhile. Costs nothing when nothing
    // waits. Returns false, with a reason in Japanese, on failure.
    bool sync(QString *error);

    // Before the first write that changes a cleanly read file, its records
    // are copied to "<path>.bak". On by default.
    void setKeepBackup(bool keep) { m_keepBackup = keep; }
    // Where that copy goes; empty: "<path>.bak".
    void setBackupPath(const QString &path) { m_backupPath = path; }

    // A damaged file is set aside whole, before its first write, as
    // "<path>.damaged-<date>" (then "-2", "-3", ...), and the records that
    // could be read are written afresh; this is told where, while read()
    // still gives the records as found.
    std::function<void(const QString &copyPath)> onDamagedCopy;

    // What the fresh file holds in place of record n when it could not be
    // read: the record as the program reads a missing one. Zeros when unset.
    std::function<QByteArray(int n)> blankRecord;

private:
    bool prepareFirstWrite(QString *error);
    bool setDamagedAside(QString *error);
    bool recoverVanished(QString *error);
    bool syncWritten(QString *error);
    bool putBytes(qint64 pos, const QByteArray &bytes);
    void readImage();

    int m_recordLength;
    int m_records;
    qint64 m_shortestWhole;
    std::unique_ptr<PrivateFile> m_file;
    QString m_path;
    QByteArray m_systemPath; // m_path as the system spells it
    QByteArray m_image; // the used records as the file holds them
    QList<bool> m_unreadable; // per record
    qint64 m_size = 0;
    Damage m_damage = Damage::None;
    bool m_keepBackup = true;
    QString m_backupPath;
    bool m_prepared = false;
    bool m_unsynced = false;
    bool m_nameUnsynced = false; // the file was made in this run
    bool m_folderIsLink = false; // the user's own link, when opened
    int m_remade = 0;
    FileStamp m_stamp;
};

} // namespace petaro
