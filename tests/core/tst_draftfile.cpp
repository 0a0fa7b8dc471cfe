// The draft file: it takes only what the editor writes, and anything else
// found under its name is moved aside, renamed, never over an earlier one.

#include "core/draftfile.h"
#include "core/fusenstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

using namespace petaro;

namespace {

// Every draft must start with exactly this line, newline included; anything else at the draft's
// name is set aside.
const QByteArray Header = QByteArrayLiteral("petaro-draft 1\n");

// Builds a header, then the slot line, then the text with no final newline; for example,
// draftOf("3", "a") gives "petaro-draft 1\n3\na".
QByteArray draftOf(const QByteArray &slot, const QByteArray &text)
{
    return Header + slot + '\n' + text;
}

// Built from UTF-16 so that a path with non-ASCII characters converts without going through the
// narrow encoding.
std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

} // namespace

class TestDraftFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void onlyWhatTheEditorWritesIsTaken_data();
    void onlyWhatTheEditorWritesIsTaken();
    void savedDraftsReadBack_data();
    void savedDraftsReadBack();
    void setAsideIsARenameThatKeepsEarlierOnes();
    void aLinkAtTheNameIsMovedNotFollowed();
    void noDraftIsNothing();

private:
    // The one name loadDraft looks for in the folder.
    QString draftPath() const
    {
        return QDir(m_dir->path()).filePath(QStringLiteral("Petaro.draft"));
    }
    // Writes exactly these bytes, replacing any earlier file.
    void writeDraft(const QByteArray &bytes)
    {
        QFile f(draftPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    // Set-aside copies all begin with Petaro.draft.damaged. System is included so special entries
    // are listed too, and the names are sorted.
    QStringList setAsideFiles() const
    {
        return QDir(m_dir->path())
            .entryList({ QStringLiteral("Petaro.draft.damaged*") },
                QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDraftFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// A draft is taken only when the slot is plain decimal in 1..FusenMax, with no sign, space or
// leading zero, the text is valid UTF-8, and the file is at most LargestDraft bytes; NULs are
// dropped.
void TestDraftFile::onlyWhatTheEditorWritesIsTaken_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("slot"); // 0: not taken, moved aside
    QTest::addColumn<QString>("text");

    const int max = FusenStore::FusenMax;
    const QByteArray maxText = QByteArray::number(max);
    const QByteArray kana = QStringLiteral("書きかけ\r\nの文").toUtf8();
    QTest::newRow("ours") << draftOf("3", kana) << 3 << QStringLiteral("書きかけ\r\nの文");
    QTest::newRow("slot 1") << draftOf("1", "a") << 1 << QStringLiteral("a");
    QTest::newRow("the last slot") << draftOf(maxText, "a") << max << QStringLiteral("a");
    QTest::newRow("an empty text") << draftOf("3", "") << 3 << QString();
    QTest::newRow("NULs are dropped")
        << draftOf("3", QByteArray("a\0b\0", 4)) << 3 << QStringLiteral("ab");
    // NULs alone leave an empty text, yet the draft is still taken.
    QTest::newRow("a text of only NULs") << draftOf("3", QByteArray("\0\0", 2)) << 3 << QString();

    QTest::newRow("slot 0") << draftOf("0", "a") << 0 << QString();
    QTest::newRow("slot one past the last")
        << draftOf(QByteArray::number(max + 1), "a") << 0 << QString();
    // Far too large for an int, so it must not wrap around into the valid range.
    QTest::newRow("a slot far out") << draftOf("99999999999", "a") << 0 << QString();
    QTest::newRow("a plus sign") << draftOf("+3", "a") << 0 << QString();
    QTest::newRow("a minus sign") << draftOf("-3", "a") << 0 << QString();
    QTest::newRow("a space before") << draftOf(" 3", "a") << 0 << QString();
    QTest::newRow("a space after") << draftOf("3 ", "a") << 0 << QString();
    QTest::newRow("a tab before") << draftOf("\t3", "a") << 0 << QString();
    QTest::newRow("a leading zero") << draftOf("03", "a") << 0 << QString();
    QTest::newRow("hexadecimal") << draftOf("0x3", "a") << 0 << QString();
    QTest::newRow("no slot") << draftOf("", "a") << 0 << QString();
    QTest::newRow("no line end after the slot") << Header + "3" << 0 << QString();
    QTest::newRow("no header") << QByteArray("3\na") << 0 << QString();
    QTest::newRow("another header") << QByteArray("petaro-draft 2\n3\na") << 0 << QString();
    // This begins with "petaro-draft 1" but has a 3 where the header's newline should be.
    QTest::newRow("header without its line end")
        << QByteArray("petaro-draft 13\na") << 0 << QString();
    QTest::newRow("an empty file") << QByteArray() << 0 << QString();
    QTest::newRow("not UTF-8") << draftOf("3", "ab\xff\xfe") << 0 << QString();
    QTest::newRow("Shift-JIS") << draftOf("3", "\x93\xfa\x96\x7b") << 0 << QString();
    // Dropping the last byte cuts the final three-byte character of the kana text.
    QTest::newRow("a cut UTF-8 character")
        << draftOf("3", kana.left(kana.size() - 1)) << 0 << QString();

    const QByteArray head = draftOf("3", "");
    // The head is 15 header bytes plus "3\n", 17 in all, so this file is exactly LargestDraft
    // bytes and the next row is one byte over.
    QTest::newRow("at the size cap") << head + QByteArray(LargestDraft - head.size(), 'x') << 3
                                     << QString(LargestDraft - head.size(), QLatin1Char('x'));
    QTest::newRow("over the size cap")
        << head + QByteArray(LargestDraft - head.size() + 1, 'x') << 0 << QString();
}

void TestDraftFile::onlyWhatTheEditorWritesIsTaken()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, slot);
    QFETCH(QString, text);
    writeDraft(bytes);

    // A taken draft stays on disk with nothing set aside. A refused one is gone from its name,
    // with exactly one set-aside copy holding the same bytes, whose path is returned.
    const DraftLoad loaded = loadDraft(m_dir->path(), FusenStore::FusenMax);
    if (slot != 0) {
        QVERIFY(loaded.draft);
        QCOMPARE(loaded.draft->slot, slot);
        QCOMPARE(loaded.draft->text, text);
        QVERIFY(loaded.setAside.isEmpty());
        QVERIFY(QFileInfo::exists(draftPath())); // kept until the user deals with it
        QVERIFY(setAsideFiles().isEmpty());
        return;
    }
    QVERIFY(!loaded.draft);
    QVERIFY(!QFileInfo::exists(draftPath()));
    QCOMPARE(setAsideFiles().size(), 1);
    QCOMPARE(loaded.setAside, QDir(m_dir->path()).filePath(setAsideFiles().first()));
    QFile kept(loaded.setAside);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), bytes);
    // Moved aside once: the next start finds nothing to tell.
    QVERIFY(loadDraft(m_dir->path(), FusenStore::FusenMax).setAside.isEmpty());
}

void TestDraftFile::savedDraftsReadBack_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("keptLength"); // -1: all of it

    QTest::newRow("Japanese with line breaks") << 1 << QStringLiteral("牛乳\r\nパン\r\n") << -1;
    // In the rows cut to fit, 32758 is even, so 16379 whole emoji are kept and no surrogate pair
    // is split.
    QTest::newRow("the last slot, empty") << int(FusenStore::FusenMax) << QString() << -1;
    // Far more than a note holds: cut to fit, between characters, and still
    // read back.
    QTest::newRow("over the cap in kana") << 2 << QString(40000, QChar(u'あ')) << 21839;
    QString pairs;
    for (int i = 0; i < 20000; ++i)
        pairs += QStringLiteral("😀");
    QTest::newRow("over the cap in surrogate pairs") << 2 << pairs << 32758;
}

void TestDraftFile::savedDraftsReadBack()
{
    QFETCH(int, slot);
    QFETCH(QString, text);
    QFETCH(int, keptLength);

    // Saving must also cut the file to LargestDraft, so anything it writes loads back under the
    // same rules.
    QVERIFY(saveDraft(m_dir->path(), { slot, text }));
    QVERIFY(QFileInfo(draftPath()).size() <= LargestDraft);
    const DraftLoad loaded = loadDraft(m_dir->path(), FusenStore::FusenMax);
    QVERIFY(loaded.draft);
    QVERIFY(loaded.setAside.isEmpty());
    QCOMPARE(loaded.draft->slot, slot);
    QCOMPARE(loaded.draft->text, keptLength < 0 ? text : text.left(keptLength));
}

void TestDraftFile::setAsideIsARenameThatKeepsEarlierOnes()
{
    QStringList told;
    // Two refused drafts in a row: the second must get a new name rather than overwrite the first.
    for (const QByteArray &bytes : { draftOf("+3", "first"), draftOf("0", "second") }) {
        writeDraft(bytes);
        // A second name for the same file: the one set aside must be it.
        const QString witness = draftPath() + QStringLiteral(".witness");
        // The hard link shares the file's inode, so equivalent() proves the file was renamed
        // aside, not copied.
        std::filesystem::create_hard_link(fsPath(draftPath()), fsPath(witness));
        const DraftLoad loaded = loadDraft(m_dir->path(), FusenStore::FusenMax);
        QVERIFY(!loaded.draft);
        QVERIFY(!loaded.setAside.isEmpty());
        QVERIFY(std::filesystem::equivalent(fsPath(witness), fsPath(loaded.setAside)));
        // The witness is removed so it is not listed among the set-aside files.
        QVERIFY(QFile::remove(witness));
        told << loaded.setAside;
    }
    QCOMPARE(told.size(), 2);
    QVERIFY(told.at(0) != told.at(1));
    QFile first(told.at(0));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), draftOf("+3", "first"));
    QCOMPARE(setAsideFiles().size(), 2);
}

// A link at the draft's name points to a file holding a valid draft.
void TestDraftFile::aLinkAtTheNameIsMovedNotFollowed()
{
    const QString target = QDir(m_dir->path()).filePath(QStringLiteral("elsewhere"));
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(draftOf("3", "planted"));
    }
    QVERIFY(QFile::link(target, draftPath()));
    const DraftLoad loaded = loadDraft(m_dir->path(), FusenStore::FusenMax);
    QVERIFY(!loaded.draft);
    // The link itself is moved aside, the name no longer holds a link, and the target keeps its
    // bytes.
    QVERIFY(QFileInfo(loaded.setAside).isSymLink());
    QVERIFY(!QFileInfo(draftPath()).isSymLink());
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), draftOf("3", "planted"));
}

// With no file, there is no draft and nothing is set aside, and the loader creates nothing in the
// folder.
void TestDraftFile::noDraftIsNothing()
{
    const DraftLoad loaded = loadDraft(m_dir->path(), FusenStore::FusenMax);
    QVERIFY(!loaded.draft);
    QVERIFY(loaded.setAside.isEmpty());
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestDraftFile)
#include "tst_draftfile.moc"
