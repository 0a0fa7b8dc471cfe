#include "core/recordfile.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>

namespace petaro {
namespace {

// The reason for a failed operation, in Japanese. The system's own text is
// not shown: it is in the system's language, not the program's.
QString describe(const QIODevice *device)
{
    const auto *file = qobject_cast<const QFileDevice *>(device);
    switch (file ? file->error() : QFileDevice::NoError) {
    case QFileDevice::PermissionsError: return QStringLiteral("アクセスが拒否されました。");
    case QFileDevice::ResourceError:
        return QStringLiteral("ディスクの空きが足りないか、資源が不足しています。");
    case QFileDevice::OpenError: return QStringLiteral("ファイルを開けませんでした。");
    case QFileDevice::ReadError: return QStringLiteral("読み込みに失敗しました。");
    case QFileDevice::PositionError:
        return QStringLiteral("ファイルの書き込み位置に移動できませんでした。");
    case QFileDevice::ResizeError: return QStringLiteral("ファイルの長さを変えられませんでした。");
    default: return QStringLiteral("書き込みに失敗しました。");
    }
}

void clearError(QIODevice *device)
{
    if (auto *file = qobject_cast<QFileDevice *>(device))
        file->unsetError();
}

} // namespace

QString openFailureReason(const QFile &file)
{
    const QFileInfo info(file.fileName());
    if (info.isDir())
        return QStringLiteral("同じ名前のフォルダがあります。");
    if (!info.dir().exists())
        return QStringLiteral("フォルダが見つかりません。");
    return describe(&file);
}

RecordFile::RecordFile(int recordLength)
    : m_recordLength(recordLength)
{ }

RecordFile::~RecordFile() = default;

bool RecordFile::open(const QString &path, QString *error)
{
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: a write goes straight to the operating system.
    if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        if (error)
            *error = openFailureReason(*file);
        return false;
    }
    openDevice(std::move(file), path);
    return true;
}

void RecordFile::openDevice(std::unique_ptr<QIODevice> device, const QString &path)
{
    m_device = std::move(device);
    m_path = path;
    m_sizeAtOpen = m_device ? m_device->size() : 0;
    m_backupDone = false;
}

bool RecordFile::isOpen() const
{
    return m_device && m_device->isOpen();
}

qint64 RecordFile::size() const
{
    return m_device ? m_device->size() : 0;
}

QByteArray RecordFile::read(int n) const
{
    if (!isOpen() || n < 1)
        return {};
    const qint64 pos = qint64(n - 1) * m_recordLength;
    if (!m_device->seek(pos))
        return {};
    return m_device->read(m_recordLength);
}

void RecordFile::makeBackup()
{
    m_backupDone = true;
    if (!m_keepBackup || m_path.isEmpty() || size() == 0 || !m_device->seek(0))
        return;
    // Copied from the open file, so the backup is what this run found. A
    // backup that cannot be made is not worth refusing the write for.
    const QByteArray all = m_device->readAll();
    QSaveFile bak(m_path + QStringLiteral(".bak"));
    if (bak.open(QIODevice::WriteOnly) && bak.write(all) == all.size())
        bak.commit();
}

bool RecordFile::recoverVanished(QString *error)
{
    // The file was deleted while we held it open: writes would go to a file
    // nobody can see. Put what we hold back at the path.
    auto *file = qobject_cast<QFile *>(m_device.get());
    if (!file || m_path.isEmpty() || QFileInfo::exists(m_path))
        return true;
    if (!file->seek(0)) {
        if (error)
            *error = QStringLiteral("ファイルが見つからず、作り直せませんでした。");
        return false;
    }
    const QByteArray all = file->readAll();
    auto fresh = std::make_unique<QFile>(m_path);
    if (!fresh->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("ファイルが見つからず、作り直せませんでした。")
                + openFailureReason(*fresh);
        return false;
    }
    if (fresh->write(all) != all.size() || !fresh->flush()) {
        if (error)
            *error = QStringLiteral("ファイルが見つからず、作り直せませんでした。")
                + describe(fresh.get());
        fresh->close();
        QFile::remove(m_path);
        return false;
    }
    m_device = std::move(fresh);
    return true;
}

bool RecordFile::writeAt(qint64 pos, const QByteArray &bytes)
{
    if (!m_device->seek(pos))
        return false;
    if (m_device->write(bytes) != bytes.size())
        return false;
    if (auto *file = qobject_cast<QFileDevice *>(m_device.get()))
        return file->flush() && file->error() == QFileDevice::NoError;
    return true;
}

bool RecordFile::write(int n, const QByteArray &bytes, QString *error)
{
    if (!isOpen() || n < 1 || bytes.size() != m_recordLength) {
        if (error)
            *error = QStringLiteral("ファイルが開かれていません。");
        return false;
    }
    if (!recoverVanished(error))
        return false;
    if (!m_backupDone)
        makeBackup();

    const qint64 pos = qint64(n - 1) * m_recordLength;
    const qint64 oldSize = size();
    const QByteArray old = read(n);
    clearError(m_device.get());
    if (writeAt(pos, bytes))
        return true;

    if (error)
        *error = describe(m_device.get());
    // Put back what was there, and the old length, so a failed write leaves
    // neither a torn record nor a longer or shorter file.
    clearError(m_device.get());
    if (!old.isEmpty())
        writeAt(pos, old);
    if (auto *file = qobject_cast<QFileDevice *>(m_device.get()); file && file->size() != oldSize)
        file->resize(oldSize);
    return false;
}

} // namespace petaro
