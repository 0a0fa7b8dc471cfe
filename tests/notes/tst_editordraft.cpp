// Typing reaches the draft file a moment after the user stops, so that it
// comes back however the run ends; a draft that cannot be read is moved
// aside and told about, and costs no note. The draft, the lock and the
// backups stay on this computer, out of the data folder that a sync tool
// carries to others.

#include "editorhelpers.h"
#include "notefixture.h"

#include "core/draftfile.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace petaro;

namespace {

const QString Shopping = QStringLiteral("買い物\r\nmilk");
const QByteArray Header = QByteArrayLiteral("petaro-draft 1\n");

QString draftPath(const NoteFixture &f)
{
    return f.localPath(QStringLiteral("Petaro.draft"));
}

// Nobody but its owner may read, change or enter it.
bool ownerOnly(const QString &path)
{
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFileInfo info(path);
    return info.exists() && !(info.permissions() & others);
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QTimer *draftTimer(QWidget *editor)
{
    return editor->findChild<QTimer *>(QStringLiteral("draftTimer"));
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestEditorDraft : public QObject
{
    Q_OBJECT

private slots:
    void typingIsKeptAfterAPause_data();
    void typingIsKeptAfterAPause();
    void damagedDraftCostsNoNote_data();
    void damagedDraftCostsNoNote();
    void anotherComputersDraftIsLeftAlone();
    void keptOnThisComputerAlone();
    void draftThatCannotBeKeptIsTold();
};

void TestEditorDraft::typingIsKeptAfterAPause_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("committed") << QStringLiteral("commit");
    QTest::newRow("いいえ at the close") << QStringLiteral("no");
    QTest::newRow("undone back to the stored text") << QStringLiteral("undo");
}

void TestEditorDraft::typingIsKeptAfterAPause()
{
    QFETCH(QString, end);
    NoteFixture f;
    f.startWithNote(3, Shopping);
    f.dialogs.scripted.yesNoAnswers = { false };
    editNote(f, 3, [&](EditorWindow *editor) {
        QPlainTextEdit *text = box(editor);
        QTimer *timer = draftTimer(editor);
        QVERIFY(timer);
        // Nobody has typed: nothing waits to be written.
        QVERIFY(!timer->isActive());
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, QStringLiteral("abc"));
        // Not on every key: the typing waits for a pause.
        QVERIFY(!QFileInfo::exists(draftPath(f)));
        QVERIFY(timer->isActive());
        QTRY_VERIFY(QFileInfo::exists(draftPath(f)));
        QVERIFY(!timer->isActive());
        const DraftLoad kept = loadDraft(f.app->localDir(), FusenStore::FusenMax);
        QVERIFY(kept.draft);
        QCOMPARE(kept.draft->slot, 3);
        QCOMPARE(kept.draft->text, QStringLiteral("買い物\r\nmilkabc"));
        QCOMPARE(QFileInfo(draftPath(f)).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
        // The note itself is not touched until the user commits.
        QCOMPARE(f.record(3).FusenText, fixedText(Shopping, FusenTextWidth));

        if (end == u"commit") {
            action(editor, "menuFusen")->trigger();
        } else if (end == u"no") {
            QVERIFY(editor->close());
        } else {
            while (text->document()->isUndoAvailable())
                text->undo();
            QCOMPARE(editor->draftText(), fixedText(Shopping, FusenTextWidth));
            QTRY_VERIFY(!QFileInfo::exists(draftPath(f)));
        }
    });
    QVERIFY(!QFileInfo::exists(draftPath(f)));
    QCOMPARE(f.record(3).FusenText,
        fixedText(
            end == u"commit" ? QStringLiteral("買い物\r\nmilkabc") : Shopping, FusenTextWidth));
}

void TestEditorDraft::damagedDraftCostsNoNote_data()
{
    QTest::addColumn<QByteArray>("draft");
    QTest::addColumn<bool>("told");
    const QByteArray slotPastTheLast = QByteArray::number(FusenStore::FusenMax + 1);
    QTest::newRow("slot 0") << Header + "0\nx" << true;
    QTest::newRow("slot past the last") << Header + slotPastTheLast + "\nx" << true;
    QTest::newRow("a signed slot") << Header + "+3\nx" << true;
    QTest::newRow("a spaced slot") << Header + " 3\nx" << true;
    QTest::newRow("a leading zero") << Header + "03\nx" << true;
    QTest::newRow("no header") << QByteArray("3\nx") << true;
    QTest::newRow("not UTF-8") << Header + "3\n\xff" << true;
    QTest::newRow("over the size cap") << Header + "3\n" + QByteArray(LargestDraft, 'x') << true;
    // Nothing to bring back: no blank note appears, and nothing to tell.
    QTest::newRow("an empty text for a free slot") << Header + "5\n" << false;
}

void TestEditorDraft::damagedDraftCostsNoNote()
{
    QFETCH(QByteArray, draft);
    QFETCH(bool, told);
    NoteFixture f;
    f.records.at(2) = noteInUse(QStringLiteral("二枚目"));
    f.records.at(3) = noteInUse(Shopping, 3000, 2000);
    f.writeFile();
    {
        QFile file(draftPath(f));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(draft);
    }
    const QByteArray notes = fileBytes(f.notePath());

    f.start();
    QVERIFY(f.app);
    if (told)
        QTRY_COMPARE(f.dialogs.scripted.asked.size(), 2);
    QCoreApplication::processEvents();
    QVERIFY(!f.app->editor());
    QCOMPARE(fileBytes(f.notePath()), notes);
    for (int n = 1; n <= FusenStore::FusenMax; ++n)
        QCOMPARE(f.window(n)->isVisible(), n == 2 || n == 3);
    QCOMPARE(f.slot(3).FusenText, fixedText(Shopping, FusenTextWidth));
    QVERIFY(!QFileInfo::exists(draftPath(f)));

    const QDir local(f.app->localDir());
    const QStringList aside = local.entryList({ QStringLiteral("Petaro.draft.*") });
    if (!told) {
        QVERIFY(f.dialogs.scripted.asked.isEmpty());
        QVERIFY(aside.isEmpty());
        return;
    }
    QCOMPARE(aside.size(), 1);
    const QString where = local.filePath(aside.first());
    QCOMPARE(fileBytes(where), draft);
    QCOMPARE(f.dialogs.scripted.asked.at(0), QStringLiteral("ペタロ"));
    QVERIFY(f.dialogs.scripted.asked.at(1).contains(QStringLiteral("読めなかった")));
    QVERIFY(f.dialogs.scripted.asked.at(1).contains(QDir::toNativeSeparators(where)));

    // Told once: the next start finds nothing.
    f.app.reset();
    f.dialogs.scripted.asked.clear();
    f.start();
    QCoreApplication::processEvents();
    QVERIFY(f.dialogs.scripted.asked.isEmpty());
    QVERIFY(!f.app->editor());
}

// A draft in the data folder came with it from another computer, or was
// left by an older version: it belongs to no editor here.
void TestEditorDraft::anotherComputersDraftIsLeftAlone()
{
    NoteFixture f;
    const QString theirs = QDir(f.dir.path()).filePath(QStringLiteral("Petaro.draft"));
    const QByteArray draft = Header + "3\nよそで書きかけ";
    {
        QFile file(theirs);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(draft);
    }
    f.startWithNote(3, Shopping);
    // An editor opened on it would be found, and closed, here.
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (EditorWindow *editor = openEditor(f)) {
            opened = true;
            editor->done(QDialog::Rejected);
        }
    });
    QCoreApplication::processEvents();
    QVERIFY(!opened);
    QVERIFY(f.dialogs.scripted.asked.isEmpty());

    // Nor does an editor here, closed, take it away.
    f.dialogs.scripted.yesNoAnswers = { false };
    editNote(f, 3, [&](EditorWindow *editor) {
        QTest::keyClicks(box(editor), QStringLiteral("abc"));
        QTRY_VERIFY(QFileInfo::exists(draftPath(f)));
        QVERIFY(editor->close());
    });
    QVERIFY(!QFileInfo::exists(draftPath(f)));
    QCOMPARE(fileBytes(theirs), draft);
    QCOMPARE(entries(f.dir.path()),
        QStringList({ QStringLiteral("Petaro.draft"), QStringLiteral("Petaro.ini"),
            QStringLiteral("Saru.ini") }));
    QCOMPARE(f.record(3).FusenText, fixedText(Shopping, FusenTextWidth));
}

// Everything of this run but the two record files lands in the local
// folder, private; the data folder holds the records alone.
void TestEditorDraft::keptOnThisComputerAlone()
{
    NoteFixture f;
    SaruStore pet;
    pet.SetSaruDefaults();
    {
        QFile file(QDir(f.dir.path()).filePath(QStringLiteral("Saru.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(encodeSaruRecord(pet.SaruRec));
    }
    f.startWithNote(3, Shopping);
    f.dialogs.scripted.yesNoAnswers = { false };
    editNote(f, 3, [&](EditorWindow *editor) {
        QTest::keyClicks(box(editor), QStringLiteral("abc"));
        QTRY_VERIFY(QFileInfo::exists(draftPath(f)));
        // The first change of each file makes its backup.
        f.slot(5).FusenFontSize = 20;
        f.app->writeNote(5);
        f.app->saru().Genki -= 1;
        f.app->savePet();

        QCOMPARE(entries(f.dir.path()),
            QStringList({ QStringLiteral("Petaro.ini"), QStringLiteral("Saru.ini") }));
        const QString local = f.app->localDir();
        for (const QString &name : { QStringLiteral("Petaro.draft"),
                 QStringLiteral("Petaro.ini.bak"), QStringLiteral("Saru.ini.bak"),
                 QStringLiteral("folder"), QStringLiteral("petaro.lock") })
            QVERIFY2(ownerOnly(QDir(local).filePath(name)), qPrintable(name));
        // "petaro/<key>" in the state home, both private.
        const QFileInfo info(local);
        QVERIFY2(
            QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(info.fileName()).hasMatch(),
            qPrintable(local));
        QCOMPARE(
            info.absolutePath(), QDir(test::privateStateHome()).filePath(QStringLiteral("petaro")));
        QVERIFY(ownerOnly(local));
        QVERIFY(ownerOnly(info.absolutePath()));
        QCOMPARE(fileBytes(QDir(local).filePath(QStringLiteral("folder"))),
            QFile::encodeName(QFileInfo(f.dir.path()).canonicalFilePath()) + '\n');
        QVERIFY(editor->close());
    });
}

void TestEditorDraft::draftThatCannotBeKeptIsTold()
{
    NoteFixture f;
    f.startWithNote(3, Shopping);
    const QString local = f.app->localDir();
    QByteArray earlier;
    editNote(f, 3, [&](EditorWindow *editor) {
        QPlainTextEdit *text = box(editor);
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, QStringLiteral("abc"));
        QTRY_VERIFY(QFileInfo::exists(draftPath(f)));
        earlier = fileBytes(draftPath(f));
        // The folder goes, and a file stands at its name: not even the
        // administrator can write there.
        QVERIFY(QDir(local).removeRecursively());
        QVERIFY(QFile(local).open(QIODevice::WriteOnly));
        QTest::keyClicks(text, QStringLiteral("def"));
        QTRY_COMPARE(f.dialogs.scripted.asked.size(), 2);
        QVERIFY2(
            f.dialogs.scripted.asked.at(1).contains(QStringLiteral("一時保存できませんでした")),
            qPrintable(f.dialogs.scripted.asked.at(1)));
        // Told once, not at every pause.
        QTest::keyClicks(text, QStringLiteral("ghi"));
        QTRY_VERIFY(!draftTimer(editor)->isActive());
        QCOMPARE(f.dialogs.scripted.asked.size(), 2);

        // The run is ended from outside: what could not be kept is said,
        // and the run ends with 1.
        f.app->keepAtSessionEnd();
        QCOMPARE(f.app->exitCode(), 1);
        QTRY_COMPARE(f.dialogs.scripted.asked.size(), 4);
        QVERIFY(f.dialogs.scripted.asked.at(3).contains(QStringLiteral("書きかけの文章")));
        QVERIFY(f.dialogs.scripted.asked.at(3).contains(QDir::toNativeSeparators(local)));
    });
    QVERIFY(earlier.endsWith("milkabc"));
}

QTEST_MAIN(TestEditorDraft)
#include "tst_editordraft.moc"
