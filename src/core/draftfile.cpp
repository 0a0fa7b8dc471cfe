#include "core/draftfile.h"

#include "platform/files/privatefile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <filesystem>
#include <limits>

namespace petaro {
namespace {

const QString kDraftFile = QStringLiteral("Petaro.draft");
const QByteArray kHeader = QByteArrayLiteral("petaro-draft 1\n");

QString draftPath(const QString &folder)
{
    return QDir(folder).filePath(kDraftFile);
}

// The slot as it is written: decimal digits, no sign, spaces or leading
// zeros, from 1 to `slotCount`; 0 otherwise.
int parseSlot(QByteArrayView digits, int slotCount)
{
    if (digits.isEmpty() || digits.size() > 9 || digits.front() == '0')
        return 0;
    int slot = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        slot = slot * 10 + (c - '0');
    }
    return slot <= slotCount ? slot : 0;
}

std::optional<Draft> parseDraft(const QByteArray &bytes, int slotCount)
{
    if (!bytes.startsWith(kHeader))
        return std::nullopt;
    const qsizetype end = bytes.indexOf('\n', kHeader.size());
    if (end < 0)
        return std::nullopt;
    const int slot
        = parseSlot(QByteArrayView(bytes).sliced(kHeader.size(), end - kHeader.size()), slotCount);
    if (slot == 0)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes).sliced(end + 1));
    if (utf8.hasError())
        return std::nullopt;
    // A note's text never holds NUL; one here would end up in the record.
    text.remove(QChar(0));
    return Draft { slot, text };
}

// Moves whatever stands at the draft's name (a link itself, never what it
// points to) to the first free set-aside name: renamed, never copied, and
// never over an earlier one.
QString setAside(const QString &folder)
{
    const std::filesystem::path from(draftPath(folder).toStdU16String());
    const QString base = QDir(folder).filePath(
        kDraftFile + QStringLiteral(".damaged-") + QDate::currentDate().toString(u"yyyyMMdd"));
    for (int n = 1; n < std::numeric_limits<int>::max(); ++n) {
        const QString target = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        const std::filesystem::path to(target.toStdU16String());
        std::error_code ec;
        const auto type = std::filesystem::symlink_status(to, ec).type();
        if (type == std::filesystem::file_type::none)
            return {}; // the folder cannot be looked at
        if (type != std::filesystem::file_type::not_found)
            continue;
        std::filesystem::rename(from, to, ec);
        if (ec)
            return {};
        syncFolder(folder); // the new name survives a power cut
        return target;
    }
    return {};
}

} // namespace

bool saveDraft(const QString &folder, const Draft &draft)
{
    // A link (or anything else) put where this computer's private folder
    // was would carry the typing elsewhere, over another folder's draft.
    if (!isPrivateFolder(folder))
        return false;
    const QByteArray head = kHeader + QByteArray::number(draft.slot) + '\n';
    QByteArray body = draft.text.toUtf8();
    // Far more than a note holds: what fits is kept, cut between characters.
    if (head.size() + body.size() > LargestDraft) {
        qsizetype cut = LargestDraft - head.size();
        while (cut > 0 && (uchar(body.at(cut)) & 0xC0) == 0x80)
            --cut;
        body.truncate(cut);
    }
    return replacePrivateFile(draftPath(folder), head + body, nullptr);
}

DraftLoad loadDraft(const QString &folder, int slotCount)
{
    if (!isPrivateFolder(folder))
        return {};
    const QString path = draftPath(folder);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};
    if (isOwnRegularFile(path)) {
        QFile file(path);
        // Read one byte past the cap at most, whatever size the file has.
        const QByteArray bytes
            = file.open(QIODevice::ReadOnly) ? file.read(LargestDraft + 1) : QByteArray();
        if (file.isOpen() && bytes.size() <= LargestDraft) {
            if (auto draft = parseDraft(bytes, slotCount))
                return { std::move(draft), {} };
        }
    }
    return { std::nullopt, setAside(folder) };
}

void removeDraft(const QString &folder)
{
    QFile::remove(draftPath(folder));
}

} // namespace petaro
