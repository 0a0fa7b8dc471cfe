// The running program and another writer of its data folder (a sync tool,
// a restored copy): what is changed there shows here without a restart.

#include "editorhelpers.h"
#include "notefixture.h"

#include "core/sarustore.h"
#include "platform/ui/twips.h"

#include <QFileInfo>
#include <QLabel>

using namespace petaro;

namespace {

// Puts `bytes` at `path` as a sync tool does: a new file renamed over it.
void replaceByRename(const QString &path, const QByteArray &bytes)
{
    const QString temp = path + QStringLiteral(".tmp");
    QFile file(temp);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(temp, path));
}

QByteArray fileWith(NoteFixture &f, int n, const FusenRecord &record)
{
    QFile file(f.notePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    bytes.replace(qint64(n - 1) * FusenRecordLength, FusenRecordLength, encodeFusenRecord(record));
    return bytes;
}

} // namespace

class TestSharedFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { twips::setDpiOverride(96); }
    void changesElsewhereShowHere();
    void petTakesInOptionsFromElsewhere();
    void editedHereAndElsewhereKeepsBoth();
};

void TestSharedFolder::changesElsewhereShowHere()
{
    NoteFixture f;
    f.records.at(2) = noteInUse(QStringLiteral("peeled there"));
    f.records.at(4) = noteInUse(QStringLiteral("moved there"));
    f.startWith();
    QVERIFY(f.window(2)->isVisible());

    QByteArray there = fileWith(f, 1, noteInUse(QStringLiteral("new there"), 3000, 1500));
    FusenRecord peeled = freeNote();
    there.replace(FusenRecordLength, FusenRecordLength, encodeFusenRecord(peeled));
    FusenRecord moved = noteInUse(QStringLiteral("moved there"), 4500, 3000);
    moved.FusenBackColor = 0x00FFC0C0;
    there.replace(3 * FusenRecordLength, FusenRecordLength, encodeFusenRecord(moved));
    replaceByRename(f.notePath(), there);

    // Seen by the watch on the folder, without a restart.
    QTRY_VERIFY(f.window(1)->isVisible());
    QCOMPARE(f.window(1)->label()->text().trimmed(), QStringLiteral("new there"));
    QCOMPARE(f.window(1)->pos(), twips::toPixels(QPoint(3000, 1500)));
    QVERIFY(!f.window(2)->isVisible());
    QCOMPARE(f.window(4)->pos(), twips::toPixels(QPoint(4500, 3000)));
    const QImage picture = f.window(4)->grab().toImage();
    QCOMPARE(
        picture.pixelColor(picture.width() - 4, picture.height() / 2), QColor(0xC0, 0xC0, 0xFF));
    QVERIFY(f.dialogs.scripted.asked.isEmpty());
    // Nothing was written back: the file is as the other writer left it.
    QFile file(f.notePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), there);
}

void TestSharedFolder::petTakesInOptionsFromElsewhere()
{
    NoteFixture f;
    f.startWith();
    const QString petPath = QDir(f.dir.path()).filePath(QStringLiteral("Saru.ini"));
    QFile file(petPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    SaruRecord there = *decodeSaruRecord(file.readAll());
    file.close();
    there.SaruMinutes = 7;
    there.Onaka = 14;
    f.app->saru().Genki = 8; // a visit here, not saved yet
    replaceByRename(petPath, encodeSaruRecord(there));
    QTRY_COMPARE(f.app->saru().SaruMinutes, 7);
    QCOMPARE(f.app->saru().Onaka, qint16(14));
    QCOMPARE(f.app->saru().Genki, qint16(8));
    // Saved here, into the file that is there now, without an error.
    f.app->savePet();
    QVERIFY(file.open(QIODevice::ReadOnly));
    const SaruRecord saved = *decodeSaruRecord(file.readAll());
    QCOMPARE(saved.SaruMinutes, 7);
    QCOMPARE(saved.Genki, qint16(8));
    QVERIFY(f.dialogs.scripted.asked.isEmpty());
}

void TestSharedFolder::editedHereAndElsewhereKeepsBoth()
{
    NoteFixture f;
    f.records.at(1) = noteInUse(QStringLiteral("one"));
    f.records.at(3) = noteInUse(QStringLiteral("three"));
    f.startWith();
    editNote(f, 3, [&](EditorWindow *editor) {
        box(editor)->setPlainText(QStringLiteral("three here"));
        replaceByRename(f.notePath(), fileWith(f, 3, noteInUse(QStringLiteral("three there"))));
        QTRY_COMPARE(f.window(3)->label()->text().trimmed(), QStringLiteral("three there"));
        action(editor, "menuFusen")->trigger();
        QVERIFY(!editor->isVisible());
    });
    // Theirs stays in its note; this one's typing is a new note beside it.
    QCOMPARE(f.record(3).FusenText.trimmed(), QStringLiteral("three there"));
    QCOMPARE(f.record(2).FusenText.trimmed(), QStringLiteral("three here"));
    QCOMPARE(f.record(2).FusenInUse, qint16(-1));
    QCOMPARE(f.record(2).FusenLeft, f.record(3).FusenLeft + 300);
    QVERIFY(f.window(2)->isVisible());
    QCOMPARE(f.dialogs.scripted.asked.size(), 2); // the title and the text of one message
    QVERIFY(f.dialogs.scripted.asked.at(1).contains(QStringLiteral("両方とも残す")));
}

QTEST_MAIN(TestSharedFolder)
#include "tst_sharedfolder.moc"
