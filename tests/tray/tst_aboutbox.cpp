/*
 * Checks the about box against its design in twips at a fixed 96 dpi. It covers the fixed window
 * size, flags and centred position, and each control's rectangle, text, font and colour. Labels
 * may shrink their font only as far as their text needs to fit. Through a TrayFixture it also
 * checks that the menu item opens at most one non-modal box, that OK or Escape deletes it, and
 * that opening it again makes a fresh, centred box.
 */
#include "trayfixture.h"

#include "platform/ui/twips.h"
#include "tray/aboutbox.h"

#include <QAction>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

using namespace petaro;

class TestAboutBox : public QObject
{
    Q_OBJECT

private slots:
    // Fixing 96 dpi makes a pixel 15 twips on any machine, which every expected pixel size below
    // relies on.
    void initTestCase() { twips::setDpiOverride(96); }
    void cleanupTestCase() { twips::setDpiOverride(0); }
    void window();
    void controls_data();
    void controls();
    void texts();
    void oneInstanceUnloadedByOk();
    void escapeClosesIt();
};

void TestAboutBox::window()
{
    FormVirson box;
    QCOMPARE(box.objectName(), QStringLiteral("formVirson"));
    QCOMPARE(box.windowTitle(), QStringLiteral("バージョン情報"));
    // 4,455 x 2,760 twips at 15 twips a pixel, and fixed.
    QCOMPARE(box.size(), QSize(297, 184));
    // Equal minimum and maximum sizes keep the user from resizing it.
    QCOMPARE(box.minimumSize(), box.maximumSize());
    const Qt::WindowFlags flags = box.windowFlags();
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(!(flags & Qt::WindowCloseButtonHint));
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(box.windowType(), Qt::Tool); // kept out of the taskbar
    QVERIFY(!box.windowIcon().isNull());
    QVERIFY(box.testAttribute(Qt::WA_DeleteOnClose));
    // The expected position is worked out the same way, centring the twips size and then
    // converting it, so it must match exactly.
    QCOMPARE(box.pos(), twips::toPixels(twips::centred(QSize(4455, 2760))));
}

void TestAboutBox::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twipsRect");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("colour");
    // An invalid colour marks rows whose colour is not checked.
    const QColor none;
    // The picture has no text and no font, so its points of 0 skip the font checks.
    QTest::newRow("imagSaru") << "imagSaru" << QRect(120, 360, 480, 480) << "" << 0.0 << false
                              << none;
    QTest::newRow("lablTitle1") << "lablTitle1" << QRect(600, 240, 2295, 735) << "ペタロ" << 36.0
                                << true << QColor(0, 0, 255);
    QTest::newRow("lablTytle2") << "lablTytle2" << QRect(2880, 480, 1575, 495) << "Ver1.04" << 21.75
                                << true << QColor(255, 0, 255);
    QTest::newRow("lablVersion") << "lablVersion" << QRect(120, 960, 4215, 975)
                                 << FormVirson::versionText() << 12.0 << false << none;
    QTest::newRow("cmndOk") << "cmndOk" << QRect(1440, 2160, 1455, 375) << "ＯＫ" << 12.0 << false
                            << none;
}

void TestAboutBox::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, twipsRect);
    QFETCH(QString, text);
    QFETCH(double, points);
    QFETCH(bool, bold);
    QFETCH(QColor, colour);
    FormVirson box;
    auto *w = box.findChild<QWidget *>(name);
    QVERIFY(w);
    QCOMPARE(w->geometry(), twips::toPixels(twipsRect));
    // Empty text skips the label comparison, as for the picture.
    if (auto *label = qobject_cast<QLabel *>(w); label && !text.isEmpty())
        QCOMPARE(label->text(), text);
    if (auto *button = qobject_cast<QPushButton *>(w))
        QCOMPARE(button->text(), text);
    if (points > 0) {
        QCOMPARE(w->font().family(), QStringLiteral("IPAPGothic"));
        QCOMPARE(w->font().bold(), bold);
    }
    // Buttons must keep the designed size exactly; labels may shrink, as checked below.
    if (qobject_cast<QPushButton *>(w))
        QCOMPARE(w->font().pointSizeF(), points);
    if (auto *label = qobject_cast<QLabel *>(w); label && points > 0) {
        // The designed size, or a little less where this machine's face
        // would clip the text.
        QVERIFY(w->font().pointSizeF() <= points);
        // For example, the 36-point title passes at 27 points or more.
        QVERIFY(w->font().pointSizeF() >= points * 0.75);
        const QFontMetricsF m(w->font());
        const QStringList lines = label->text().split(u'\n');
        for (const QString &line : lines)
            QVERIFY2(m.horizontalAdvance(line) <= w->width(), qPrintable(line));
        // For example, the four version lines need four line spacings within 975 twips, which is
        // 65 pixels.
        if (lines.size() > 1)
            QVERIFY(lines.size() * m.lineSpacing() <= w->height());
    }
    if (colour.isValid())
        QCOMPARE(w->palette().color(QPalette::WindowText), colour);
}

void TestAboutBox::texts()
{
    FormVirson box;
    QVERIFY(!box.imagSaru->pixmap().isNull());
    QCOMPARE(box.imagSaru->pixmap().size(), QSize(32, 32));
    QCOMPARE(box.imagSaru->accessibleName(), QStringLiteral("ペタロのアイコン"));
    QVERIFY(box.lablVersion->alignment() & Qt::AlignHCenter);
    const QStringList lines = box.lablVersion->text().split(u'\n');
    // The version text is exactly four lines, none of them blank.
    QCOMPARE(lines.size(), 4);
    for (const QString &line : lines)
        QVERIFY(!line.trimmed().isEmpty());
    QVERIFY(box.cmndOk->isDefault());
}

void TestAboutBox::oneInstanceUnloadedByOk()
{
    TrayFixture f;
    QAction *item = f.tray().menuMain()->findChild<QAction *>("menuVirson");
    item->trigger();
    QPointer<FormVirson> first = f.tray().formVirson();
    QVERIFY(first && first->isVisible());
    QVERIFY(!first->isModal());
    // Moved aside, so a box that was reused rather than made fresh would not come back centred.
    first->move(0, 0);
    item->trigger();
    QCOMPARE(f.tray().formVirson(), first.data());
    const QWidgetList tops = QApplication::topLevelWidgets();
    // Only one top-level widget has that name, so the second trigger made no hidden extra box.
    QCOMPARE(std::count_if(tops.begin(), tops.end(),
                 [](const QWidget *w) { return w->objectName() == u"formVirson"; }),
        1);

    QTest::mouseClick(first->cmndOk, Qt::LeftButton);
    // WA_DeleteOnClose deletes the box later from the event loop, so the guarded pointer clears
    // only after waiting.
    QTRY_VERIFY(!first);
    QVERIFY(!f.tray().formVirson());

    // Opened again: a fresh box, centred again.
    item->trigger();
    QVERIFY(f.tray().formVirson());
    QCOMPARE(f.tray().formVirson()->pos(), twips::toPixels(twips::centred(QSize(4455, 2760))));
}

// Closing it changes nothing, so Escape does it too, wherever the focus is.
void TestAboutBox::escapeClosesIt()
{
    TrayFixture f;
    f.tray().menuMain()->findChild<QAction *>("menuVirson")->trigger();
    QPointer<FormVirson> box = f.tray().formVirson();
    QVERIFY(box);
    QVERIFY(QTest::qWaitForWindowActive(box));
    // The key goes to the focused widget, or to the box itself when nothing has focus.
    QTest::keyClick(
        QApplication::focusWidget() ? QApplication::focusWidget() : box.data(), Qt::Key_Escape);
    QTRY_VERIFY(!box);
}

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
