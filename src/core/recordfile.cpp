#include "core/recordfile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace petaro {
namespace {

QString writeFailure(FileFault fault)
{
    return fault == FileFault::None ? QStringLiteral("書き込みが途中で止まりました。")
                                    : faultText(fault);
}

} // namespace

QString damagedFileMessage(const RecordFile &file, const QString &copyPath, const QString &reset)
{
    QString what;
    switch (file.damage()) {
    case RecordFile::Damage::Short: what = QStringLiteral("途中で切れていました"); break;
    case RecordFile::Damage::Long:
        what = QStringLiteral("後ろに余計なデータが付いていました");
        break;
    default: what = QStringLiteral("一部が読めませんでした"); break;
    }
    QString text = QStringLiteral("「%1」は%2。").arg(QDir::toNativeSeparators(file.path()), what);
    text += reset.isEmpty() ? QStringLiteral("読める部分はすべてそのまま使います。")
                            : reset + QLatin1Char('\n');
    return text
        + QStringLiteral("元のファイルは「%1」に残してあります。")
              .arg(QDir::toNativeSeparators(copyPath));
}

RecordFile::RecordFile(int recordLength, int records, qint64 shortestWhole)
    : m_recordLength(recordLength)
    , m_records(records)
    , m_shortestWhole(shortestWhole)
{ }

RecordFile::~RecordFile() = default;

bool RecordFile::open(const QString &path, QString *error)
{
    FileFault fault = FileFault::None;
    auto file = openPrivateFile(path, OpenHow::OpenOrCreate, &fault);
    if (!file) {
        if (error)
            *error = faultText(fault);
        return false;
    }
    openFile(std::move(file), path);
    return true;
}

void RecordFile::openFile(std::unique_ptr<PrivateFile> file, const QString &path)
{
    m_file = std::move(file);
    m_path = path;
    m_systemPath = QFile::encodeName(path);
    m_prepared = false;
    m_unsynced = false;
    m_folderIsLink = !path.isEmpty() && QFileInfo(QFileInfo(path).absolutePath()).isSymLink();
    readImage();
    m_nameUnsynced = m_size == 0; // made now, most likely
}

void RecordFile::readImage()
{
    m_size = m_file ? std::max<qint64>(0, m_file->size()) : 0;
    m_stamp = m_file ? m_file->stamp() : FileStamp();
    const qint64 whole = qint64(m_records) * m_recordLength;
    m_damage = Damage::None;
    if (m_size > 0 && m_size < m_shortestWhole)
        m_damage = Damage::Short;
    else if (m_size > whole)
        m_damage = Damage::Long;

    // Only the records the program uses are read, and only once.
    const qint64 wanted = std::min(m_size, whole);
    m_image = QByteArray(wanted, '\0');
    m_unreadable = QList<bool>(m_records, false);
    if (wanted == 0 || m_file->readAt(0, m_image.data(), wanted) == wanted)
        return;
    // Something would not read: find which records, one at a time.
    for (int i = 0; i < m_records; ++i) {
        const qint64 pos = qint64(i) * m_recordLength;
        const qint64 length = std::min<qint64>(m_recordLength, wanted - pos);
        if (length <= 0)
            break;
        if (m_file->readAt(pos, m_image.data() + pos, length) != length) {
            m_unreadable[i] = true;
            m_damage = Damage::Unreadable;
        }
    }
}

RecordFile::Outside RecordFile::outside() const
{
    if (!isOpen() || m_path.isEmpty())
        return Outside::Same;
    FileStamp now;
    if (!stampOf(m_systemPath, &now))
        return Outside::Gone;
    if (!now.sameFile(m_stamp))
        return Outside::Replaced;
    return now == m_stamp ? Outside::Same : Outside::Changed;
}

bool RecordFile::takeOutside(QString *error)
{
    switch (outside()) {
    case Outside::Same:
    case Outside::Gone: // made again at the next write
        return true;
    case Outside::Changed: {
        // Written into by another program: what it wrote is the file now.
        const bool prepared = m_prepared;
        readImage();
        m_prepared = prepared && m_damage == Damage::None;
        return true;
    }
    case Outside::Replaced: break;
    }
    FileFault fault = FileFault::None;
    auto fresh = openPrivateFile(m_path, OpenHow::OpenOrCreate, &fault);
    if (!fresh) {
        if (error)
            *error = faultText(fault);
        return false;
    }
    // The copy kept before the run's first write is of the file as this run
    // found it; a file another program put here does not make another.
    const bool prepared = m_prepared;
    const int remade = m_remade;
    openFile(std::move(fresh), m_path);
    m_prepared = prepared && m_damage == Damage::None;
    m_remade = remade;
    m_nameUnsynced = false;
    return true;
}

QByteArray RecordFile::read(int n) const
{
    if (!isOpen() || n < 1 || n > m_records || m_unreadable.at(n - 1))
        return {};
    const qint64 pos = qint64(n - 1) * m_recordLength;
    const qint64 end = std::min<qint64>(m_size, m_image.size());
    if (pos >= end)
        return {};
    return m_image.mid(pos, std::min<qint64>(m_recordLength, end - pos));
}

bool RecordFile::setDamagedAside(QString *error)
{
    // The records that could be read, and blanks for the rest: the file as
    // the program reads it, at its proper length.
    QByteArray fresh;
    fresh.reserve(qint64(m_records) * m_recordLength);
    for (int n = 1; n <= m_records; ++n) {
        QByteArray record = read(n);
        if (record.size() != m_recordLength) {
            record = blankRecord ? blankRecord(n) : QByteArray();
            record.resize(m_recordLength, '\0');
        }
        fresh += record;
    }

    // The damaged file itself goes aside by its name, whatever its size: no
    // byte of it is copied. A copy kept at an earlier start is never
    // replaced, and the names never run out.
    const QString base
        = m_path + QStringLiteral(".damaged-") + QDate::currentDate().toString(u"yyyyMMdd");
    QString copyPath;
    std::unique_ptr<PrivateFile> file;
    FileFault fault = FileFault::None;
    for (qint64 i = 1; !file; ++i) {
        copyPath = i == 1 ? base : base + QLatin1Char('-') + QString::number(i);
        if (QFileInfo(copyPath).exists() || QFileInfo(copyPath).isSymLink())
            continue;
        file = replaceSettingAside(m_path, copyPath, fresh, &fault);
        if (!file && fault != FileFault::Exists)
            break;
    }
    if (!file) {
        if (error)
            *error
                = QStringLiteral("元のファイルを「%1」に残せなかったため、書き込みませんでした。%2")
                      .arg(QDir::toNativeSeparators(copyPath), faultText(fault));
        return false;
    }
    if (onDamagedCopy)
        onDamagedCopy(copyPath);
    m_file = std::move(file);
    m_image = fresh;
    m_unreadable.fill(false);
    m_size = fresh.size();
    m_stamp = m_file->stamp();
    return true;
}

bool RecordFile::prepareFirstWrite(QString *error)
{
    if (m_damage != Damage::None) {
        if (!setDamagedAside(error))
            return false;
    } else if (m_keepBackup && m_size > 0) {
        // A backup that cannot be made is not worth refusing the write for.
        replacePrivateFile(m_backupPath.isEmpty() ? m_path + QStringLiteral(".bak") : m_backupPath,
            m_image.left(m_size), nullptr);
    }
    m_prepared = true;
    return true;
}

bool RecordFile::recoverVanished(QString *error)
{
    // The file was deleted while we held it open, or renamed away: writes
    // would go to a file nobody looks at. Put what we hold back at the path.
    if (m_path.isEmpty())
        return true;
    const Outside now = outside();
    if (now == Outside::Replaced) // the new file is the one to go on with
        return takeOutside(error);
    if (m_file->hasName() && now != Outside::Gone)
        return true;
    // When the whole folder went, it is made again, private. A link found
    // where a folder of ours was is never written through.
    const QFileInfo folder(QFileInfo(m_path).absolutePath());
    FileFault fault = FileFault::None;
    std::unique_ptr<PrivateFile> fresh;
    if (folder.isSymLink() && !m_folderIsLink)
        fault = FileFault::Link;
    else if (folder.exists() || makePrivateFolder(folder.filePath(), &fault))
        fresh = openPrivateFile(m_path, OpenHow::CreateNew, &fault);
    const QByteArray all = m_image.left(m_size);
    if (fresh
        && (fresh->writeAt(0, all.constData(), all.size()) != all.size() || !fresh->syncData())) {
        fault = fresh->fault();
        fresh.reset();
        QFile::remove(m_path);
    }
    if (!fresh) {
        if (error)
            *error
                = QStringLiteral("ファイルが見つからず、作り直せませんでした。") + faultText(fault);
        return false;
    }
    m_file = std::move(fresh);
    m_size = all.size();
    m_stamp = m_file->stamp();
    m_unsynced = false;
    m_nameUnsynced = true;
    ++m_remade;
    return true;
}

bool RecordFile::syncWritten(QString *error)
{
    FileFault fault = FileFault::None;
    if (m_unsynced) {
        if (!m_file->syncData()) {
            if (error)
                *error = writeFailure(m_file->fault());
            return false;
        }
        m_unsynced = false;
    }
    // A file made in this run is named in its folder: that name must
    // survive a power cut too.
    if (m_nameUnsynced) {
        if (!syncFolder(QFileInfo(m_path).absolutePath(), &fault)) {
            if (error)
                *error = writeFailure(fault);
            return false;
        }
        m_nameUnsynced = false;
    }
    return true;
}

bool RecordFile::sync(QString *error)
{
    if (!isOpen())
        return true;
    return recoverVanished(error) && syncWritten(error);
}

bool RecordFile::putBytes(qint64 pos, const QByteArray &bytes)
{
    return m_file->writeAt(pos, bytes.constData(), bytes.size()) == bytes.size();
}

bool RecordFile::write(int n, const QByteArray &bytes, QString *error, bool durable)
{
    QString problem;
    if (!isOpen())
        problem = QStringLiteral("ファイルが開かれていません。");
    else if (n < 1 || n > m_records)
        problem
            = QStringLiteral("記録の番号 %1 は 1 から %2 の間にありません。").arg(n).arg(m_records);
    else if (bytes.size() != m_recordLength)
        problem = QStringLiteral("記録の長さが %1 バイトで、%2 バイトではありません。")
                      .arg(bytes.size())
                      .arg(m_recordLength);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }

    const qint64 pos = qint64(n - 1) * m_recordLength;
    // Another program's file at the name is the file now: the record goes
    // into it, beside what it holds.
    if (!takeOutside(error))
        return false;
    // A file deleted under us no longer holds even unchanged bytes.
    if (!recoverVanished(error))
        return false;
    if (read(n) != bytes) {
        if (!m_prepared && !prepareFirstWrite(error))
            return false;
        // As the file holds it now (a damaged file's fresh one has a blank
        // where the record could not be read).
        const QByteArray old = read(n);
        const qint64 oldSize = m_size;
        const qint64 written = m_file->writeAt(pos, bytes.constData(), bytes.size());
        if (written != bytes.size()) {
            if (error)
                *error = writeFailure(m_file->fault());
            // Put back what was there, and the old length, so a failed write
            // leaves neither a torn record nor a longer file.
            if (!old.isEmpty())
                putBytes(pos, old);
            if (m_file->size() != oldSize)
                m_file->resize(oldSize);
            m_stamp = m_file->stamp(); // our own change, not another program's
            return false;
        }
        if (m_image.size() < pos + bytes.size())
            m_image.append(QByteArray(pos + bytes.size() - m_image.size(), '\0'));
        m_image.replace(pos, bytes.size(), bytes);
        m_unreadable[n - 1] = false;
        m_size = std::max(m_size, pos + bytes.size());
        m_stamp = m_file->stamp();
        m_unsynced = true;
    }
    return !durable || syncWritten(error);
}

} // namespace petaro
