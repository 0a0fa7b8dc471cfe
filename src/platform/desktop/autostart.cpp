/*
 * Finds, reads and writes the login autostart entry: entryPath resolves the file under the XDG
 * config directory, and enabled only checks that it exists. setEnabled removes the entry or writes
 * a fresh desktop entry, whose Exec value comes from execArgument, which escapes the program path
 * twice: first as one Exec argument, then as a string value.
 */
#include "platform/desktop/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace petaro::autostart {

QString entryPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is invalid and is ignored, as desktops do.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(config).filePath(QStringLiteral("autostart/petaro.desktop"));
}

bool enabled()
{
    return QFileInfo::exists(entryPath());
}

// For example, "/opt/my app" holds a space and becomes "\"/opt/my app\"". "/a%b" needs no quotes
// and becomes "/a%%b". An empty path becomes two quote marks.
QString execArgument(const QString &path)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = path.isEmpty();
    for (const QChar c : path)
        quote = quote || reserved.contains(c);
    QString argument;
    for (const QChar c : path) {
        // All four of these characters are in reserved, so a path holding any of them is always
        // quoted, and the backslash is only ever added inside quotes.
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            argument += u'\\';
        argument += c;
        if (c == u'%')
            argument += u'%'; // a lone % would start a field code
    }
    if (quote)
        argument = u'"' + argument + u'"';
    // The key's value is a string, whose own escapes apply first when read.
    QString value;
    // Backslashes added above are doubled again here: "/a\b" becomes "/a\\b" inside quotes, and
    // then four backslashes in the stored value.
    for (const QChar c : argument) {
        switch (c.unicode()) {
        case u'\\': value += QStringLiteral("\\\\"); break;
        case u'\n': value += QStringLiteral("\\n"); break;
        case u'\t': value += QStringLiteral("\\t"); break;
        case u'\r': value += QStringLiteral("\\r"); break;
        default: value += c;
        }
    }
    return value;
}

bool setEnabled(bool on, const QString &program, QString *error)
{
    const QString path = entryPath();
    if (!on) {
        QFile entry(path);
        // Removing an entry that is already gone counts as success. error is written only on
        // failure, so it must point somewhere.
        if (!entry.exists() || entry.remove())
            return true;
        *error = QStringLiteral("自動起動の設定「%1」を削除できませんでした。\n%2")
                     .arg(QDir::toNativeSeparators(path), entry.errorString());
        return false;
    }
    const QString contents = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=ペタロ\n"
                                            "Comment=付箋紙とおさるちゃん\n"
                                            "Exec=%1\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(execArgument(program));
    QSaveFile entry(path);
    const QByteArray bytes = contents.toUtf8();
    // mkpath creates the autostart directory if it is missing. QSaveFile replaces the entry only
    // on commit, so a failed directory, open or short write leaves any old entry as it was.
    const bool written = QDir().mkpath(QFileInfo(path).path()) && entry.open(QIODevice::WriteOnly)
        && entry.write(bytes) == bytes.size() && entry.commit();
    if (written)
        return true;
    *error = QStringLiteral("自動起動の設定「%1」を書き込めませんでした。\n%2")
                 .arg(QDir::toNativeSeparators(path), entry.errorString());
    return false;
}

} // namespace petaro::autostart
