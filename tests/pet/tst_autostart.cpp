/*
 * Checks the login-start box of the pet's options dialog against an entry file in a temporary
 * configuration folder. init points XDG_CONFIG_HOME at a fresh temporary folder before each test
 * and cleanup puts the old value back, so autostart::entryPath and the dialog's box both land
 * there and no real login entry is touched. The data rows fix how autostart::execArgument quotes a
 * program path for the Exec line; the other tests drive the box through PetFixture and read the
 * folder directly.
 */
#include "petfixture.h"

#include "pet/formoption.h"
#include "platform/desktop/autostart.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

using namespace petaro;

// Starting at login: the entry file in a temporary configuration folder.
class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void execQuoting_data();
    void execQuoting();
    void boxWritesAndRemovesTheEntry();
    void boxShowsWhetherTheEntryExists();
    void entryThatCannotBeWrittenIsSaid();

private:
    // Made anew in each init, so every test starts with an empty configuration folder; resetting
    // it in cleanup deletes the folder.
    std::unique_ptr<QTemporaryDir> m_config;
    QByteArray m_oldConfig;
    QString entry() const { return autostart::entryPath(); }
};

void TestAutostart::init()
{
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
}

void TestAutostart::cleanup()
{
    // qgetenv gives a null array when the variable was not set, so isNull tells "unset" apart from
    // "set to empty" and the old state is restored exactly.
    if (m_oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    m_config.reset();
}

void TestAutostart::execQuoting_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/opt/petaro/petaro"
                           << "/opt/petaro/petaro";
    QTest::newRow("Japanese folder") << "/home/a/ペタロ/petaro"
                                     << "/home/a/ペタロ/petaro";
    // A space wraps the whole path in double quotes, while a percent sign is only doubled and the
    // path stays unquoted.
    QTest::newRow("space") << "/home/a/my apps/petaro"
                           << "\"/home/a/my apps/petaro\"";
    QTest::newRow("percent") << "/home/a/100%/petaro"
                             << "/home/a/100%%/petaro";
    // A double quote or dollar sign wraps the path in quotes and gets two backslashes in front of
    // it, so "$x" comes out as \\"\\$x\\".
    QTest::newRow("double quote and dollar") << "/home/a/\"$x\"/petaro"
                                             << "\"/home/a/\\\\\"\\\\$x\\\\\"/petaro\"";
    // One backslash in the path becomes four in the result.
    QTest::newRow("backslash") << "/home/a\\b/petaro"
                               << "\"/home/a\\\\\\\\b/petaro\"";
    // A real newline is written as the two characters backslash and n, inside quotes.
    QTest::newRow("newline") << "/home/a\nb/petaro"
                             << "\"/home/a\\nb/petaro\"";
}

void TestAutostart::execQuoting()
{
    QFETCH(QString, path);
    QFETCH(QString, exec);
    QCOMPARE(autostart::execArgument(path), exec);
}

void TestAutostart::boxWritesAndRemovesTheEntry()
{
    PetFixture f;
    f.start();
    f.pet().showOptions();
    QPointer<FormOption> dialog = f.pet().optionsWindow();
    auto *box = dialog->findChild<QCheckBox *>("chekLogin");
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("ログイン時にペタロを起動する"));
    // Under every other control of the dialog.
    QVERIFY(
        box->geometry().top() >= dialog->findChild<QPushButton *>("cmndOk")->geometry().bottom());
    QVERIFY(dialog->rect().contains(box->geometry()));
    // Return is "閉じる"; Tab reaches the box after the button, as it
    // stands below it.
    QVERIFY(dialog->findChild<QPushButton *>("cmndOk")->isDefault());
    QCOMPARE(dialog->findChild<QPushButton *>("cmndOk")->nextInFocusChain(), box);
    QVERIFY(!box->isChecked());
    // Taken before any click, so the last comparison shows the box never rewrote the pet file.
    const QByteArray pet = f.petBytes();

    box->click();
    QVERIFY(box->isChecked());
    // Built from the temporary folder itself rather than from entryPath, so this also proves
    // entryPath follows XDG_CONFIG_HOME.
    QFile file(QDir(m_config->path()).filePath(QStringLiteral("autostart/petaro.desktop")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    QVERIFY(text.startsWith(u"[Desktop Entry]\n"));
    QVERIFY(text.contains(u"\nType=Application\n"));
    QVERIFY2(text.contains(QStringLiteral("\nExec=")
                 + autostart::execArgument(QCoreApplication::applicationFilePath()) + u'\n'),
        qPrintable(text));

    box->click();
    QVERIFY(!box->isChecked());
    QVERIFY(!file.exists());
    QVERIFY(f.dialogs.asked.isEmpty());
    // The pet file is not touched by the box.
    QCOMPARE(f.petBytes(), pet);
}

void TestAutostart::boxShowsWhetherTheEntryExists()
{
    // The temporary configuration folder has no autostart subfolder yet.
    QVERIFY(QDir().mkpath(QFileInfo(entry()).path()));
    QFile file(entry());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    PetFixture f;
    f.start();
    f.pet().showOptions();
    // The entry file is empty, so the tick comes from the file existing, not from anything in it.
    QVERIFY(f.pet().optionsWindow()->findChild<QCheckBox *>("chekLogin")->isChecked());
}

void TestAutostart::entryThatCannotBeWrittenIsSaid()
{
    // The autostart folder is a file: nothing can be written there.
    QFile blocker(QDir(m_config->path()).filePath(QStringLiteral("autostart")));
    // With a plain file named autostart there, the entry's folder cannot be made.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PetFixture f;
    f.start();
    f.pet().showOptions();
    auto *box = f.pet().optionsWindow()->findChild<QCheckBox *>("chekLogin");
    box->click();
    QVERIFY(!box->isChecked());
    QVERIFY(!f.dialogs.asked.isEmpty());
    QVERIFY(f.dialogs.asked.join(u'\n').contains(u"書き込めませんでした"));
}

QTEST_MAIN(TestAutostart)
#include "tst_autostart.moc"
