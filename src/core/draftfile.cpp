#include "core/draftfile.h"

#include "files/privatefile.h"

#include <QDir>
#include <QFile>

namespace petaro {
namespace {

const QString kDraftFile = QStringLiteral("Petaro.draft");
const QByteArray kHeader = QByteArrayLiteral("petaro-draft 1\n");
// A note holds 512 bytes; a draft far beyond that is not ours.
constexpr qint64 LargestDraft = 64 * 1024;

QString draftPath(const QString &folder)
{
    return QDir(folder).filePath(kDraftFile);
}

} // namespace

bool saveDraft(const QString &folder, const Draft &draft)
{
    const QByteArray bytes = kHeader + QByteArray::number(draft.slot) + '\n' + draft.text.toUtf8();
    return replacePrivateFile(draftPath(folder), bytes, nullptr);
}

std::optional<Draft> loadDraft(const QString &folder, int slotCount)
{
    const QString path = draftPath(folder);
    if (!isOwnRegularFile(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > LargestDraft)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith(kHeader))
        return std::nullopt;
    const qsizetype end = bytes.indexOf('\n', kHeader.size());
    bool ok = false;
    const int slot = bytes.mid(kHeader.size(), end - kHeader.size()).toInt(&ok);
    if (end < 0 || !ok || slot < 1 || slot > slotCount)
        return std::nullopt;
    return Draft { slot, QString::fromUtf8(bytes.mid(end + 1)) };
}

void removeDraft(const QString &folder)
{
    QFile::remove(draftPath(folder));
}

} // namespace petaro
