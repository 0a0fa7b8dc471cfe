/*
 * Tests the command line in two ways: parse checks parseCommandLine against a table of argument
 * lists, and program runs the built program as a child process without a display and checks its
 * exit code and both output streams. Qt's own options and their values pass through; --help and
 * --version answer with exit code 0; unknown options and stray arguments give exit code 2. Before
 * program starts the child, a NoteRequestListener is opened in a temporary runtime folder that the
 * child also gets.
 */
#include "app/commandline.h"
#include "platform/desktop/noterequest.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace petaro;

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void program_data();
    void program();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    // The action is stored in an int column, and parse compares it as an int.
    const auto row = [](const char *name, QStringList args, CommandLine::Action action, int code,
                         const char *says) {
        QTest::newRow(name) << args << int(action) << code << QString::fromUtf8(says);
    };
    row("nothing", {}, CommandLine::Run, 0, "");
    row("--new-note", { "--new-note" }, CommandLine::Run, 0, "");
    // -platform takes xcb as its value, so xcb is not a stray argument and --new-note still
    // counts.
    row("--new-note with a Qt option", { "-platform", "xcb", "--new-note" }, CommandLine::Run, 0,
        "");
    // says is matched as a substring, so this row only checks that the help text mentions
    // --new-note.
    row("help wins over --new-note", { "--new-note", "--help" }, CommandLine::Help, 0,
        "--new-note");
    row("--help", { "--help" }, CommandLine::Help, 0, "使い方");
    row("-h", { "-h" }, CommandLine::Help, 0, "オプション");
    row("--version", { "--version" }, CommandLine::Version, 0, "Ver1.04");
    // Of --version and --help, the one given first decides the action.
    row("first of help and version wins", { "--version", "--help" }, CommandLine::Version, 0,
        "ペタロ");
    row("Qt option with its value", { "-platform", "offscreen" }, CommandLine::Run, 0, "");
    row("Qt option, two dashes", { "--platform", "xcb", "-reverse" }, CommandLine::Run, 0, "");
    row("Qt option with =", { "-style=fusion", "--help" }, CommandLine::Help, 0, "使い方");
    // -display takes --bogus as its value, so no unknown-option error follows.
    row("value that looks like an option", { "-display", "--bogus" }, CommandLine::Run, 0, "");
    row("unknown long option", { "--bogus" }, CommandLine::Error, 2,
        "「--bogus」は不明なオプション");
    // An unknown option is an error even after --help, so errors outrank help.
    row("unknown after help", { "--help", "-x" }, CommandLine::Error, 2, "「-x」");
    row("unknown after a Qt option", { "-platform", "xcb", "--nope" }, CommandLine::Error, 2,
        "「--nope」");
    row("stray argument", { "memo.txt" }, CommandLine::Error, 2, "引数「memo.txt」は使えません");
    // A lone "-" or "--" counts as a stray argument, not as an option, and the message names it.
    row("lone dash", { "-" }, CommandLine::Error, 2, "引数「-」");
    row("double dash", { "--" }, CommandLine::Error, 2, "引数「--」");
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    const CommandLine line = parseCommandLine(arguments);
    QCOMPARE(int(line.action), action);
    // newNote must be true only when the run goes ahead and --new-note was given; with help,
    // version or an error it stays false.
    QCOMPARE(line.newNote,
        line.action == CommandLine::Run && arguments.contains(QStringLiteral("--new-note")));
    // For Run rows the exitCode and says columns are not checked.
    if (line.action != CommandLine::Run) {
        QCOMPARE(line.exitCode, exitCode);
        QVERIFY2(line.text.contains(says), qPrintable(line.text));
    }
    // Every error text also points to petaro --help.
    if (line.action == CommandLine::Error)
        QVERIFY(line.text.contains(u"petaro --help"));
}

// The real program: answers before it needs a display, on the right stream.
void TestCommandLine::program_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("help") << QStringList { "--help" } << 0 << QStringLiteral("使い方") << QString();
    QTest::newRow("version after a Qt option")
        << QStringList { "-platform", "offscreen", "--version" } << 0
        << QStringLiteral("ペタロ Ver1.04") << QString();
    QTest::newRow("unknown option")
        << QStringList { "--bogus" } << 2 << QString() << QStringLiteral("不明なオプション");
    // Beside these --new-note is not sent: the copy that listens here never
    // answers, so a request would hold the program up.
    QTest::newRow("--new-note with help")
        << QStringList { "--new-note", "--help" } << 0 << QStringLiteral("使い方") << QString();
    QTest::newRow("--new-note with version")
        << QStringList { "--version", "--new-note" } << 0 << QStringLiteral("Ver1.04") << QString();
    QTest::newRow("--new-note with an unknown option") << QStringList { "--new-note",
        "--bogus" } << 2 << QString() << QStringLiteral("不明なオプション");
}

void TestCommandLine::program()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // The runtime folder is switched only around listen(). isNull tells an unset variable from an
    // empty one, so the old state is restored exactly and the rest of the test keeps its own
    // environment.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    // The listener stays alive until the test ends, so the child finds it in the shared temporary
    // runtime folder.
    const auto listener = NoteRequestListener::listen({});
    if (oldRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
    QVERIFY(listener);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("HOME"), home.path());
    // With the XDG data, state and config variables removed and HOME set to the temporary folder,
    // the child's default folders resolve under that folder.
    for (const char *name : { "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME" })
        env.remove(QString::fromLatin1(name));
    // With neither display variable set, the child cannot reach a window system, so these rows
    // pass only if it answers first.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A UTF-8 locale, matching the fromUtf8 decoding of both streams below.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(
        QDir(QStringLiteral(PETARO_PROGRAM_DIR)).filePath(QStringLiteral("petaro")), arguments);
    // Ten seconds; a child that hangs fails here instead of blocking the suite.
    QVERIFY2(process.waitForFinished(10000), "the program did not end");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QString stdOut = QString::fromUtf8(process.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(process.readAllStandardError());
    // An empty expectation requires an empty stream, so help text must not reach stderr and error
    // text must not reach stdout.
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.contains(out), qPrintable(stdOut));
    QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.contains(err), qPrintable(stdErr));
}

// No GUI application is built here, since neither the parser nor the child process needs one.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
