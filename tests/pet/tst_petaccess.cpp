#include "petfixture.h"

#include "pet/formjanken.h"
#include "pet/formoption.h"
#include "pet/formsaru.h"
#include "pet/formsaruproperty.h"
#include "pet/pet.h"
#include "pet/sarupicture.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

using namespace petaro;

// The pet's windows from the keyboard and through a screen reader's eyes.
class TestPetAccess : public QObject
{
    Q_OBJECT

private slots:
    void optionListsNamedByTheirLabels_data();
    void optionListsNamedByTheirLabels();
    void tabFollowsTheLayout_data();
    void tabFollowsTheLayout();
    void optionGroupsNamedByTheirLabels_data();
    void optionGroupsNamedByTheirLabels();
    void arrowsStayInTheirGroup();
    void metersAndPictureAreNamed();
    void escapeClosesTheGame();
    void escapeIsClose();
};

static FormOption *openOptions(PetFixture &f)
{
    f.pet().showOptions();
    FormOption *options = f.pet().optionsWindow();
    if (options) {
        options->activateWindow();
        if (!QTest::qWaitForWindowActive(options))
            return nullptr;
    }
    return options;
}

void TestPetAccess::optionListsNamedByTheirLabels_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("label");
    QTest::newRow("combWord") << QStringLiteral("combWord") << QStringLiteral("好きな言葉");
    QTest::newRow("combFriend") << QStringLiteral("combFriend") << QStringLiteral("お友達");
    QTest::newRow("combWaza") << QStringLiteral("combWaza") << QStringLiteral("技");
    QTest::newRow("combFun") << QStringLiteral("combFun") << QStringLiteral("おさるちゃんタイム");
}

// Named by the label, not by the word in the box: tied to the label.
void TestPetAccess::optionListsNamedByTheirLabels()
{
    QFETCH(QString, box);
    QFETCH(QString, label);
    PetFixture f;
    f.start();
    FormOption *options = openOptions(f);
    QVERIFY(options);
    auto *combo = options->findChild<QComboBox *>(box);
    QVERIFY(combo);
    QVERIFY(!combo->currentText().isEmpty());
    // On Linux Qt gives an editable list its text as its name; a screen
    // reader names it by the label it is tied to, which names it elsewhere.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(combo);
    QCOMPARE(combo->accessibleName(), label);
    // The box that takes the focus says it too.
    QCOMPARE(
        QAccessible::queryAccessibleInterface(combo->lineEdit())->text(QAccessible::Name), label);
    QLabel *tied = nullptr;
    for (QLabel *l : options->findChildren<QLabel *>()) {
        if (l->text() == label)
            tied = l;
    }
    QVERIFY(tied);
    QCOMPARE(tied->buddy(), combo);
    const auto labelledBy = iface->relations(QAccessible::Label);
    QVERIFY(std::any_of(labelledBy.begin(), labelledBy.end(),
        [&](const auto &r) { return r.first->object() == tied; }));
    options->cmndOkClick();
}

void TestPetAccess::tabFollowsTheLayout_data()
{
    QTest::addColumn<bool>("awake");
    QTest::addColumn<bool>("talking");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("awake, talking") << true << true
                                    << QStringList { "combWord", "combFriend", "combWaza", "optnOn",
                                           "combFun", "optnKoeon", "cmndOk", "chekLogin" };
    QTest::newRow("asleep, quiet") << false << false
                                   << QStringList { "combWord", "combFriend", "combWaza", "optnOff",
                                          "combFun", "optnKoeoff", "cmndOk", "chekLogin" };
}

// Tab goes as the dialog reads, top to bottom and left to right, stopping
// at each group's chosen button; Shift+Tab goes the same way back.
void TestPetAccess::tabFollowsTheLayout()
{
    QFETCH(bool, awake);
    QFETCH(bool, talking);
    QFETCH(QStringList, order);
    PetFixture f;
    SaruRecord pet = defaultPet();
    pet.SaruOn = awake ? -1 : 0;
    pet.SaruVoice = talking ? -1 : 0;
    f.startWith(pet);
    FormOption *options = openOptions(f);
    QVERIFY(options);
    const auto focused = [] {
        QWidget *w = QApplication::focusWidget();
        // An editable list's box has the focus in its stead.
        if (w && qobject_cast<QComboBox *>(w->parentWidget()))
            w = w->parentWidget();
        return w ? w->objectName() : QString();
    };
    auto *first = options->findChild<QWidget *>(order.first());
    first->setFocus();
    QTRY_COMPARE(focused(), order.first());
    for (const Qt::KeyboardModifier way : { Qt::NoModifier, Qt::ShiftModifier }) {
        QStringList seen { focused() };
        for (qsizetype i = 0; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, way);
            seen << focused();
        }
        QStringList expected = order;
        if (way == Qt::ShiftModifier)
            std::reverse(expected.begin() + 1, expected.end());
        // Round the dialog once, back to the first.
        QCOMPARE(seen, expected << order.first());
    }
    options->cmndOkClick();
}

void TestPetAccess::optionGroupsNamedByTheirLabels_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("label");
    QTest::newRow("optnOn") << QStringLiteral("optnOn") << QStringLiteral("おさるちゃん");
    QTest::newRow("optnOff") << QStringLiteral("optnOff") << QStringLiteral("おさるちゃん");
    QTest::newRow("optnKoeon") << QStringLiteral("optnKoeon") << QStringLiteral("おさるちゃんの声");
}

// A screen reader names an option button's group by what the label beside
// it says.
void TestPetAccess::optionGroupsNamedByTheirLabels()
{
    QFETCH(QString, option);
    QFETCH(QString, label);
    PetFixture f;
    f.start();
    FormOption *options = openOptions(f);
    QVERIFY(options);
    auto *button = options->findChild<QRadioButton *>(option);
    QVERIFY(button);
    QAccessibleInterface *group = QAccessible::queryAccessibleInterface(button)->parent();
    QVERIFY(group);
    QCOMPARE(group->role(), QAccessible::Grouping);
    QCOMPARE(group->text(QAccessible::Name), label);
    // The words the dialog shows, not words of their own.
    const QList<QLabel *> labels = options->findChildren<QLabel *>();
    QVERIFY(std::any_of(
        labels.cbegin(), labels.cend(), [&](const QLabel *l) { return l->text() == label; }));
    options->cmndOkClick();
}

void TestPetAccess::arrowsStayInTheirGroup()
{
    PetFixture f;
    f.start();
    FormOption *options = openOptions(f);
    QVERIFY(options);
    auto *on = options->findChild<QRadioButton *>(QStringLiteral("optnOn"));
    on->setFocus();
    QTRY_VERIFY(on->hasFocus());
    for (const Qt::Key key : { Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right }) {
        QTest::keyClick(QApplication::focusWidget(), key);
        const QString now = QApplication::focusWidget()->objectName();
        QVERIFY2(now == u"optnOn" || now == u"optnOff", qPrintable(now));
    }
    // The voice is as it was loaded.
    QCOMPARE(f.saru().SaruVoice, qint16(-1));
    QVERIFY(options->findChild<QRadioButton *>(QStringLiteral("optnKoeon"))->isChecked());
    options->cmndOkClick();
}

void TestPetAccess::metersAndPictureAreNamed()
{
    PetFixture f;
    f.start();
    FormSaruproperty stats;
    stats.setMeter(StatOnaka, QStringLiteral("☆☆☆"));
    const QStringList boxes { QStringLiteral("textGenki"), QStringLiteral("textOnaka"),
        QStringLiteral("textSituke") };
    const QStringList names { QStringLiteral("元気"), QStringLiteral("おなか"),
        QStringLiteral("しつけ") };
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        auto *box = stats.findChild<QLineEdit *>(boxes.at(i));
        QVERIFY(box);
        QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name), names.at(i));
        QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Value), box->text());
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(f.window().pictSaru())->text(QAccessible::Name),
        QStringLiteral("おさるちゃん"));
}

// Escape closes the game before a hand is chosen: nothing changes.
void TestPetAccess::escapeClosesTheGame()
{
    PetFixture f;
    f.start();
    FormSaru &w = f.window();
    w.menuJankenClick();
    QPointer<FormJanken> game = w.jankenWindow();
    QVERIFY(game);
    QTRY_COMPARE(game->JankenBusy, qint16(0));
    const QList<int> before = f.stats();
    QTest::keyClick(game, Qt::Key_Escape);
    QTRY_VERIFY(!game);
    QCOMPARE(f.stats(), before);
}

// Escape on the pet window is "閉じる" (it saves and hides), but not while
// a care action runs.
void TestPetAccess::escapeIsClose()
{
    PetFixture f;
    f.startWith(petWith(7, 8, 9));
    FormSaru &w = f.window();
    w.Load();
    w.appear();
    QVERIFY(w.isVisible());
    f.saru().Genki = 5;
    f.saru().SaruBusy = -1;
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(w.isVisible());
    f.saru().SaruBusy = 0;
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    QCOMPARE(decodeSaruRecord(f.petBytes())->Genki, qint16(5));
}

QTEST_MAIN(TestPetAccess)
#include "tst_petaccess.moc"
