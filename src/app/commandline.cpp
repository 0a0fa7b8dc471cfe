#include "app/commandline.h"

#include "core/datafolder.h"
#include "platform/desktop/noterequest.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

namespace petaro {

namespace {

// Qt's own options that take a value, and those that stand alone. Qt takes
// each with one dash or two.
const char *const kQtValueOptions[] = { "platform", "platformpluginpath", "platformtheme", "plugin",
    "qmljsdebugger", "qwindowgeometry", "qwindowicon", "qwindowtitle", "display", "geometry",
    "title", "icon", "name", "session", "style", "stylesheet", "visual" };
const char *const kQtFlagOptions[]
    = { "reverse", "widgetcount", "testability", "nograb", "dograb", "sync" };

QString optionName(const QString &argument)
{
    QString name = argument.mid(argument.startsWith(u"--") ? 2 : 1);
    const qsizetype equals = name.indexOf(u'=');
    return equals < 0 ? name : name.left(equals);
}

template <size_t N> bool listed(const char *const (&list)[N], const QString &name)
{
    for (const char *option : list) {
        if (name == QLatin1String(option))
            return true;
    }
    return false;
}

QString helpText()
{
    return QStringLiteral(
        "使い方: petaro [オプション]\n"
        "\n"
        "ペタロ: デスクトップに貼る付箋紙と、ときどき遊びに来るおさるちゃん。\n"
        "起動するとタスクバーの通知領域にアイコンが出ます。\n"
        "アイコンのダブルクリックで新しいペタロを貼り、右クリックでメニューを開きます。\n"
        "\n"
        "オプション:\n"
        "  -h, --help     この説明を表示して終了します\n"
        "  -v, --version  バージョンを表示して終了します\n"
        "  --new-note     新しいペタロを貼ります（ペタロが起動していなければ起動します）\n"
        "\n"
        "Qt の標準オプション (-platform, -display, -style など) も使えます。\n");
}

CommandLine refuse(const QString &message)
{
    return { CommandLine::Error,
        QStringLiteral("petaro: %1\n使い方は「petaro --help」で表示されます。\n").arg(message), 2 };
}

// The folder of the executable, as QCoreApplication::applicationDirPath()
// gives it to the copy that runs; that cannot be asked before the
// application object exists.
QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
}

// The copy that runs listens in the private folder of its data folder too,
// for when the runtime folder cannot be trusted; that folder is found the
// way the copy found it.
QString runningCopysFolder()
{
    const DataFolder data = chooseDataFolder(programFolder());
    return data.path.isEmpty() ? QString() : localFolder(data.path);
}

constexpr int kAnswerMs = 10000;

// The runtime folder first: choosing the data folder reads, and may make,
// files.
NoteRequestSent sendToRunningCopy()
{
    const NoteRequestSent sent = sendNoteRequest(kAnswerMs, {});
    return sent == NoteRequestSent::NoneRunning ? sendNoteRequest(kAnswerMs, runningCopysFolder())
                                                : sent;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"-h" || argument == u"--help" || argument == u"-help") {
            if (result.action == CommandLine::Run)
                result = { CommandLine::Help, helpText(), 0 };
            continue;
        }
        if (argument == u"-v" || argument == u"--version" || argument == u"-version") {
            if (result.action == CommandLine::Run)
                result = { CommandLine::Version, QStringLiteral("ペタロ Ver1.04\n"), 0 };
            continue;
        }
        if (argument == u"--new-note") {
            result.newNote = true;
            continue;
        }
        if (argument.size() < 2 || !argument.startsWith(u'-') || argument == u"--")
            return refuse(QStringLiteral("引数「%1」は使えません。").arg(argument));
        const QString name = optionName(argument);
        if (listed(kQtFlagOptions, name))
            continue;
        if (listed(kQtValueOptions, name)) {
            // The value follows as the next argument unless given with "=".
            if (!argument.contains(u'='))
                ++i;
            continue;
        }
        return refuse(QStringLiteral("「%1」は不明なオプションです。").arg(argument));
    }
    return result;
}

QString noAnswerText()
{
    return QStringLiteral("petaro: 起動中のペタロが応答しません。\n");
}

bool passNewNoteToRunningCopy()
{
    // A copy that has just started listens within moments; one busy with
    // the pet's animation answers once it is over.
    const QString privateFolder = runningCopysFolder();
    for (int tries = 0; tries < 30; ++tries) {
        switch (sendNoteRequest(kAnswerMs, privateFolder)) {
        case NoteRequestSent::Delivered: return true;
        case NoteRequestSent::NoAnswer: return false;
        case NoteRequestSent::NoneRunning: QThread::msleep(100); break;
        }
    }
    return false;
}

int handleCommandLine(int argc, char **argv, bool *newNote)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    CommandLine line = parseCommandLine(arguments);
    *newNote = line.newNote && line.action == CommandLine::Run;
    if (*newNote) {
        switch (sendToRunningCopy()) {
        case NoteRequestSent::Delivered: return 0;
        case NoteRequestSent::NoneRunning: return -1;
        case NoteRequestSent::NoAnswer: line = { CommandLine::Error, noAnswerText(), 1 }; break;
        }
    }
    if (line.action == CommandLine::Run)
        return -1;
    std::FILE *out = line.action == CommandLine::Error ? stderr : stdout;
    std::fputs(line.text.toLocal8Bit().constData(), out);
    std::fflush(out);
    return line.exitCode;
}

} // namespace petaro
