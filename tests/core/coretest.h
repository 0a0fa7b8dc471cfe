#pragma once

// Helpers shared by the core tests.

#include "core/startup.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSize>
#include <QString>
#include <QStringList>

namespace petaro::test {

// Hex text of bytes, for readable comparisons ("82a0 20").
inline QByteArray hex(const QByteArray &bytes)
{
    return bytes.toHex();
}

// Bytes from hex text; spaces are ignored.
inline QByteArray unhex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A fixture file from tests/data.
inline QByteArray fixture(const QString &name)
{
    return readAll(QDir(QStringLiteral(PETARO_TEST_DATA)).filePath(name));
}

// Services with a screen of a fixed size in twips (1024 x 768 pixels at
// 15 twips a pixel unless told otherwise).
inline Services fixedScreen(QSize twips = QSize(15360, 11520))
{
    Services s;
    s.screenTwips = [twips] { return twips; };
    return s;
}

// Stands in for the windows during start-up. Each note window's load is
// what the note window does: write its slot back through the staging
// record, showing the window when the slot is in use.
class RecordingHost : public StartupHost
{
public:
    explicit RecordingHost(Core &core)
        : m_core(core)
    { }

    void loadNoteWindow(int n) override
    {
        FusenStore &f = m_core.fusen;
        const FusenSlot &s = f.slot(n);
        events << QStringLiteral("note %1 index=%2 inuse=%3 skip=%4")
                      .arg(n)
                      .arg(f.FusenIndex)
                      .arg(s.FusenInUse)
                      .arg(s.FusenSkipResize);
        f.FusenSlotToRec(f.FusenIndex, s.FusenInUse == -1);
        f.PutFusenRec(f.FusenIndex);
    }
    void loadTrayHost() override { events << QStringLiteral("tray"); }

    QStringList events;

private:
    Core &m_core;
};

} // namespace petaro::test
