#include "pet/formoption.h"

#include "core/sarustore.h"
#include "pet/formparts.h"
#include "pet/petapp.h"
#include "platform/desktop/autostart.h"
#include "platform/desktop/inputfocus.h"
#include "platform/text/convert.h"
#include "platform/text/fixedtext.h"
#include "platform/text/sjis.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace petaro {
namespace {

const QString kTitle = QStringLiteral("オプション");

QLabel *addLabel(QWidget *parent, const char16_t *name, const char16_t *caption, QRect tw)
{
    auto *label = new QLabel(QString::fromUtf16(caption), parent);
    label->setObjectName(QString::fromUtf16(name));
    label->setFont(saruFont(12));
    placeTw(label, tw);
    return label;
}

// An editable list named by its label, which is tied to it: a screen
// reader says "お友達", not the text in the box, and the label's
// mnemonic-less click goes to it.
QComboBox *addCombo(QWidget *parent, const char16_t *name, QRect tw, QLabel *label)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromUtf16(name));
    combo->setAccessibleName(label->text());
    label->setBuddy(combo);
    combo->setEditable(true);
    // The box inside is what takes the focus; it is named the same.
    combo->lineEdit()->setAccessibleName(label->text());
    // Enter does not add the text to the list: it is "閉じる" (the default button).
    combo->setInsertPolicy(QComboBox::NoInsert);
    placeTw(combo, tw);
    return combo;
}

// An option button that sets `variable` to `value` when it is chosen, at
// once, and when Load chooses it.
QRadioButton *addOption(QWidget *parent, const char16_t *name, const char16_t *caption, QRect tw,
    qint16 &variable, qint16 value)
{
    auto *option = new QRadioButton(QString::fromUtf16(caption), parent);
    option->setObjectName(QString::fromUtf16(name));
    placeTw(option, tw);
    QObject::connect(option, &QRadioButton::toggled, option, [&variable, value](bool chosen) {
        if (chosen)
            variable = value;
    });
    return option;
}

// A frame without a caption around a pair of option buttons, named by the
// label beside it: a screen reader says what the pair is about.
QGroupBox *addFrame(QWidget *parent, const char16_t *name, QRect tw, const QLabel *label)
{
    auto *frame = new QGroupBox(parent);
    frame->setObjectName(QString::fromUtf16(name));
    frame->setAccessibleName(label->text());
    placeTw(frame, tw);
    return frame;
}

QStringList fromUtf16(std::initializer_list<const char16_t *> items)
{
    QStringList list;
    for (const char16_t *item : items)
        list << QString::fromUtf16(item);
    return list;
}

// Why a text box's content cannot be stored whole in its 30-byte field, or
// nothing. The trailing spaces are filler and do not count.
QString fieldProblem(const QString &caption, const QString &text)
{
    const QString kept = rtrimSpaces(text);
    const QByteArray bytes = sjis::encode(kept);
    if (bytes.count('?') != kept.count(QLatin1Char('?')))
        return QStringLiteral("「%1」に保存できない文字が入っています。\n"
                              "その文字を消すか、ほかの文字に変えてください。")
            .arg(caption);
    if (bytes.size() > SaruTextWidth)
        return QStringLiteral("「%1」が長すぎます。\n"
                              "全角なら15文字、半角なら30文字までにしてください。")
            .arg(caption);
    return {};
}

} // namespace

FormOption::FormOption(PetApp &app)
    : QDialog(nullptr)
    , m_app(app)
{
    setObjectName(QStringLiteral("formOption"));
    // In no task bar, as the notes: it cannot be minimised, so it needs no
    // entry there to come back.
    keepOffTaskbarWhenShown(this);
    setWindowTitle(kTitle);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(saruFont(9));
    setFixedSize(twips::toPixels(QSize(5655, 4365)));

    SaruState &s = m_app.saru();
    m_word = addCombo(this, u"combWord", { 2160, 240, 3375, 300 },
        addLabel(this, u"lablWord", u"好きな言葉", { 120, 240, 1455, 375 }));
    m_friend = addCombo(this, u"combFriend", { 2160, 720, 3375, 300 },
        addLabel(this, u"Label1", u"お友達", { 120, 720, 1455, 375 }));
    m_waza = addCombo(this, u"combWaza", { 2160, 1200, 3375, 300 },
        addLabel(this, u"lablWaza", u"技", { 120, 1200, 1455, 375 }));

    QGroupBox *flamSwitch = addFrame(this, u"flamSwitch", { 2160, 1680, 3375, 615 },
        addLabel(this, u"Label2", u"おさるちゃん", { 105, 1860, 1575, 375 }));
    m_on = addOption(flamSwitch, u"optnOn", u"おげんき", { 360, 240, 1215, 255 }, s.SaruOn, -1);
    m_off = addOption(flamSwitch, u"optnOff", u"おねんね", { 1800, 240, 1215, 255 }, s.SaruOn, 0);

    m_fun = addCombo(this, u"combFun", { 2160, 2520, 975, 300 },
        addLabel(this, u"Label3", u"おさるちゃんタイム", { 90, 2520, 1965, 360 }));
    addLabel(this, u"lablFun", u"分", { 3240, 2520, 615, 375 });

    QGroupBox *framKoe = addFrame(this, u"framKoe", { 2160, 3000, 3375, 615 },
        addLabel(this, u"Label4", u"おさるちゃんの声", { 120, 3240, 2010, 345 }));
    m_koeOn
        = addOption(framKoe, u"optnKoeon", u"おしゃべり", { 360, 240, 1215, 255 }, s.SaruVoice, -1);
    m_koeOff = addOption(framKoe, u"optnKoeoff", u"しー", { 1800, 240, 1335, 255 }, s.SaruVoice, 0);
    // Each pair a group of its own: the arrow keys stay inside it, and Tab
    // stops at each group's chosen button.
    auto *switchGroup = new QButtonGroup(this);
    switchGroup->addButton(m_on);
    switchGroup->addButton(m_off);
    auto *koeGroup = new QButtonGroup(this);
    koeGroup->addButton(m_koeOn);
    koeGroup->addButton(m_koeOff);

    auto *ok = new QPushButton(QStringLiteral("閉じる"), this);
    ok->setObjectName(QStringLiteral("cmndOk"));
    ok->setFont(saruFont(12));
    // Return anywhere is "閉じる", the dialog's one way out.
    ok->setAutoDefault(false);
    ok->setDefault(true);
    placeTw(ok, 2160, 3840, 1335, 375);

    // Edits only: picking an entry from the list is read at "閉じる".
    connect(m_fun->lineEdit(), &QLineEdit::textEdited, this, &FormOption::combFunChange);
    connect(ok, &QPushButton::clicked, this, &FormOption::cmndOkClick);

    // Starting at login, under the pet's controls: the dialog grows by one
    // row. The entry is written or removed at once, like the option buttons.
    m_login = new QCheckBox(QStringLiteral("ログイン時にペタロを起動する"), this);
    m_login->setObjectName(QStringLiteral("chekLogin"));
    m_login->setFont(saruFont(12));
    placeTw(m_login, 120, 4320, 5415, 375);
    setFixedHeight(height() + twips::toPixels(QSize(0, 480)).height());
    connect(m_login, &QCheckBox::toggled, this, &FormOption::chekLoginClick);
    // Tab goes as the dialog reads, top to bottom and left to right: the
    // box, added last, comes after the button above it.
    QWidget *previous = nullptr;
    for (QWidget *next : std::initializer_list<QWidget *> {
             m_word, m_friend, m_waza, m_on, m_off, m_fun, m_koeOn, m_koeOff, ok, m_login }) {
        if (previous)
            setTabOrder(previous, next);
        previous = next;
    }
}

void FormOption::chekLoginClick(bool on)
{
    QString error;
    if (!autostart::setEnabled(on, QCoreApplication::applicationFilePath(), &error))
        m_app.dialogs().inform(this, kTitle, error);
    const QSignalBlocker quiet(m_login);
    m_login->setChecked(autostart::enabled());
}

void FormOption::Load()
{
    centreOnScreen(this);

    m_word->addItems(fromUtf16(
        { u"サルはサルらしく", u"サルも木から落ちたくない", u"サルと言ったらやっぱり孫悟空" }));
    m_friend->addItems(fromUtf16({ u"沙悟浄", u"猪八戒", u"チンパンジーちゃん", u"ゴリラさん",
        u"マントヒヒ殿", u"オランウータン様", u"ぞうさん" }));
    m_waza->addItems(fromUtf16({ u"にょいぼう", u"分身の術", u"きんとうん" }));
    for (int minutes = 1; minutes <= 60; ++minutes)
        m_fun->addItem(numberWithSign(minutes));

    // The saved pet replaces the one in memory.
    m_app.saruStore().GetSaruRec(1);
    m_app.saruStore().SaruRecToState(m_app.saru());

    // Shown without the spaces that pad the fields, so the cursor does not
    // land after them and what is typed there fits.
    const SaruState &s = m_app.saru();
    m_loadedValues = { s.SaruWord, s.SaruFriend, s.SaruWaza };
    m_loadedTexts.clear();
    for (QComboBox *box : { m_word, m_friend, m_waza }) {
        box->setEditText(visiblePart(m_loadedValues.value(m_loadedTexts.size())));
        m_loadedTexts << box->currentText();
    }
    (s.SaruOn == -1 ? m_on : m_off)->setChecked(true);
    (s.SaruVoice == -1 ? m_koeOn : m_koeOff)->setChecked(true);
    // Tab into a pair lands on its chosen button. Qt moves the Tab stop to
    // whichever button takes the focus, but until one does, the first of
    // the pair has it, chosen or not.
    for (QRadioButton *option : { m_on, m_off, m_koeOn, m_koeOff })
        option->setFocusPolicy(option->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    m_fun->setEditText(numberText(s.SaruMinutes));
    combFunChange();
    const QSignalBlocker quiet(m_login);
    m_login->setChecked(autostart::enabled());
}

void FormOption::combFunChange()
{
    // A number beyond 32 bits keeps the last value that fitted.
    if (const auto minutes = toInt32(leadingNumber(m_fun->currentText())))
        m_app.saru().SaruMinutes = *minutes;
}

void FormOption::cmndOkClick()
{
    commitPendingInput();
    const struct
    {
        QComboBox *box;
        const char16_t *caption;
    } fields[] = { { m_word, u"好きな言葉" }, { m_friend, u"お友達" }, { m_waza, u"技" } };
    for (size_t i = 0; i < std::size(fields); ++i) {
        const QString text = fields[i].box->currentText();
        // Text left as loaded goes back as it came, whatever it holds.
        if (text == m_loadedTexts.value(qsizetype(i)))
            continue;
        const QString problem = fieldProblem(QString::fromUtf16(fields[i].caption), text);
        if (!problem.isEmpty()) {
            m_app.dialogs().inform(this, kTitle, problem);
            fields[i].box->setFocus();
            return;
        }
    }
    const std::optional<double> number = wholeNumber(m_fun->currentText());
    const std::optional<int32_t> minutes = number ? toInt32(*number) : std::nullopt;
    if (!minutes) {
        m_app.dialogs().inform(this, kTitle,
            QStringLiteral("「おさるちゃんタイム」には分の数を数字で入れてください。\n"
                           "（-2147483648 から 2147483647 まで）"));
        m_fun->setFocus();
        return;
    }

    SaruState &s = m_app.saru();
    QString *const stored[] = { &s.SaruWord, &s.SaruFriend, &s.SaruWaza };
    for (size_t i = 0; i < std::size(fields); ++i) {
        const QString text = fields[i].box->currentText();
        const qsizetype n = qsizetype(i);
        *stored[i] = text == m_loadedTexts.value(n) ? m_loadedValues.value(n)
                                                    : fixedText(text, SaruTextWidth);
    }
    s.SaruMinutes = *minutes;
    m_app.savePet();
    accept();
}

void FormOption::reject()
{ }

} // namespace petaro
