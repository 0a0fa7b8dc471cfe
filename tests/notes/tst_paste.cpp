// A paste or a drop never ends the program or loses the typing, whatever the
// clipboard holds: nothing at all (a session where no program owns it), an
// owner gone, an image, text that is not UTF-8 or far too long. Real text,
// Japanese included, goes in.

#include "editorhelpers.h"
#include "notefixture.h"

#include "notes/editorbox.h"
#include "pet/formoption.h"
#include "pet/pet.h"
#include "platform/ui/fontcolordialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

using namespace petaro;

namespace {

enum class Clip {
    NoData, // cleared: no data at all
    NoFormats, // X11 with no clipboard owner: data that names no format
    OwnerGone, // names text, but none comes
    ImageOnly,
    HtmlOnly,
    NotUtf8,
    Nuls,
    LineBreaks,
    Japanese,
    Huge,
};

class GoneOwnerData final : public QMimeData
{
public:
    QStringList formats() const override { return { QStringLiteral("text/plain") }; }
    bool hasFormat(const QString &format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString &, QMetaType) const override { return {}; }
};

QMimeData *clipData(Clip kind)
{
    if (kind == Clip::NoData)
        return nullptr;
    if (kind == Clip::OwnerGone)
        return new GoneOwnerData;
    auto *data = new QMimeData;
    switch (kind) {
    case Clip::ImageOnly: {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        data->setImageData(image);
        break;
    }
    case Clip::HtmlOnly: data->setHtml(QStringLiteral("<b>太字</b>")); break;
    case Clip::NotUtf8:
        data->setData(QStringLiteral("text/plain"), QByteArray("a\xff\xfez"));
        break;
    case Clip::Nuls: data->setText(QString::fromUtf16(u"a\0b\0", 4)); break;
    case Clip::LineBreaks: data->setText(QStringLiteral("a\r\nb\rc\nd")); break;
    case Clip::Japanese: data->setText(QStringLiteral("日本語の文章")); break;
    case Clip::Huge: data->setText(QString(1000000, QChar(u'あ'))); break;
    default: break;
    }
    return data;
}

void setClipboard(Clip kind)
{
    if (QMimeData *data = clipData(kind))
        QGuiApplication::clipboard()->setMimeData(data);
    else
        QGuiApplication::clipboard()->clear();
}

// Drops `kind` at the bottom right of `target`, where the text ends.
void drop(QWidget *target, Clip kind)
{
    const std::unique_ptr<QMimeData> data(clipData(kind));
    if (!data)
        return; // a drop always brings data
    // As a drag from another program: the drop goes where the drag entered,
    // when that widget took it.
    const QPoint at(target->width() - 2, target->height() - 2);
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return;
    QDropEvent event(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

enum class Way { CtrlV, ShiftInsert, EditMenu, ContextMenu, Drop };

const QList<Way> AllWays
    = { Way::CtrlV, Way::ShiftInsert, Way::EditMenu, Way::ContextMenu, Way::Drop };

const char *nameOf(Way way)
{
    switch (way) {
    case Way::CtrlV: return "Ctrl+V";
    case Way::ShiftInsert: return "Shift+Insert";
    case Way::EditMenu: return "the Edit menu";
    case Way::ContextMenu: return "the box's own menu";
    case Way::Drop: return "a drop";
    }
    return "";
}

// A line edit's ways: the keys and a drop.
const QList<Way> LineEditWays = { Way::CtrlV, Way::ShiftInsert, Way::Drop };

void pasteInto(QLineEdit *edit, Way way, Clip clip)
{
    setClipboard(clip);
    if (way == Way::Drop)
        drop(edit, clip);
    else if (way == Way::CtrlV)
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    else
        QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
}

void addClipRows()
{
    QTest::addColumn<Clip>("clip");
    QTest::addColumn<QString>("inserted"); // what the editor's box gains
    QTest::newRow("cleared") << Clip::NoData << QString();
    QTest::newRow("no owner: data without formats") << Clip::NoFormats << QString();
    QTest::newRow("owner gone") << Clip::OwnerGone << QString();
    QTest::newRow("an image only") << Clip::ImageOnly << QString();
    QTest::newRow("HTML only") << Clip::HtmlOnly << QString();
    QTest::newRow("not UTF-8") << Clip::NotUtf8 << QStringLiteral("a\uFFFD\uFFFDz");
    QTest::newRow("NUL characters") << Clip::Nuls << QStringLiteral("ab");
    QTest::newRow("CR LF and CR") << Clip::LineBreaks << QStringLiteral("a\nb\nc\nd");
    QTest::newRow("Japanese") << Clip::Japanese << QStringLiteral("日本語の文章");
    QTest::newRow("a huge text") << Clip::Huge << QStringLiteral("cut");
}

} // namespace

Q_DECLARE_METATYPE(Clip)

class TestPaste : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void editorBox_data() { addClipRows(); }
    void editorBox();
    void optionsCombos_data() { addClipRows(); }
    void optionsCombos();
    void fontDialogFields_data() { addClipRows(); }
    void fontDialogFields();
};

void TestPaste::initTestCase()
{
    // The keys as X11 binds them, whatever the platform theme.
    QVERIFY(QKeySequence::keyBindings(QKeySequence::Paste)
                .contains(QKeySequence(Qt::SHIFT | Qt::Key_Insert)));
}

void TestPaste::init()
{
    QGuiApplication::clipboard()->clear();
}

void TestPaste::editorBox()
{
    QFETCH(Clip, clip);
    QFETCH(QString, inserted);
    NoteFixture f;
    f.startWithNote(3, QStringLiteral("メモ"));
    editNote(f, 3, [&](EditorWindow *editor) {
        QPlainTextEdit *text = box(editor);
        for (const Way way : AllWays) {
            const QString before = QStringLiteral("メモ") + QString::fromLatin1(nameOf(way));
            text->setPlainText(before);
            text->moveCursor(QTextCursor::End);
            f.dialogs.scripted.asked.clear();
            setClipboard(clip);
            switch (way) {
            case Way::CtrlV: QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier); break;
            case Way::ShiftInsert: QTest::keyClick(text, Qt::Key_Insert, Qt::ShiftModifier); break;
            case Way::EditMenu: action(editor, "menuPaste")->trigger(); break;
            case Way::ContextMenu: {
                const std::unique_ptr<QMenu> menu(text->createStandardContextMenu());
                QAction *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"));
                QVERIFY(paste);
                paste->trigger(); // disabled, and so nothing, when there is no text
                break;
            }
            case Way::Drop: drop(text->viewport(), clip); break;
            }
            QVERIFY2(openEditor(f) == editor, nameOf(way));
            if (inserted == u"cut") {
                // As much as the box takes, and the user is told.
                const QString kept(EditorBox::Longest - before.size(), QChar(u'あ'));
                QCOMPARE(text->toPlainText(), before + kept);
                QTRY_VERIFY2(f.dialogs.scripted.asked.join(QLatin1Char('\n'))
                                 .contains(QStringLiteral("%1 文字だけ").arg(kept.size())),
                    nameOf(way));
                // Full: a further paste takes nothing, and says so.
                f.dialogs.scripted.asked.clear();
                QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
                QCOMPARE(text->toPlainText(), before + kept);
                QTRY_VERIFY(f.dialogs.scripted.asked.contains(
                    QStringLiteral("これ以上は貼り付けられません。")));
            } else {
                QCOMPARE(text->toPlainText(), before + inserted);
                QCoreApplication::processEvents();
                QVERIFY2(f.dialogs.scripted.asked.isEmpty(), nameOf(way));
            }
        }
    });
}

// The options dialog's editable combo boxes and the font dialog's fields
// are line edits: Qt reads the clipboard's text there, which is safe; these
// rows hold them to it.
void TestPaste::optionsCombos()
{
    QFETCH(Clip, clip);
    QFETCH(QString, inserted);
    NoteFixture f;
    f.startWith();
    f.app->pet().showOptions();
    FormOption *dialog = f.app->pet().optionsWindow();
    QVERIFY(dialog);
    for (const char *name : { "combWord", "combFriend", "combWaza", "combFun" }) {
        QLineEdit *edit = dialog->findChild<QComboBox *>(QLatin1String(name))->lineEdit();
        for (const Way way : LineEditWays) {
            edit->setText(QStringLiteral("前"));
            edit->end(false);
            pasteInto(edit, way, clip);
            QVERIFY(f.app->pet().optionsWindow() == dialog);
            if (inserted.isEmpty())
                QCOMPARE(edit->text(), QStringLiteral("前"));
            else if (clip == Clip::Japanese && qstrcmp(name, "combFun") != 0)
                QCOMPARE(edit->text(), QStringLiteral("前") + inserted);
        }
    }
    dialog->close();
}

void TestPaste::fontDialogFields()
{
    QFETCH(Clip, clip);
    QFETCH(QString, inserted);
    FontColorDialog dialog(FontChoice {});
    dialog.show();
    const QList<QLineEdit *> fields = dialog.fontChooser()->findChildren<QLineEdit *>();
    QVERIFY(fields.size() >= 3);
    for (QLineEdit *edit : fields) {
        for (const Way way : LineEditWays) {
            const QString before = edit->text();
            edit->end(false);
            pasteInto(edit, way, clip);
            if (inserted.isEmpty() || edit->isReadOnly())
                QCOMPARE(edit->text(), before);
        }
    }
    dialog.reject();
}

QTEST_MAIN(TestPaste)
#include "tst_paste.moc"
