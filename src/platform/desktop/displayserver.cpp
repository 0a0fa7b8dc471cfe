/*
 * Decides, from environment variables, what Qt should be told before QApplication exists: the
 * platform plugin, the input method module, and whether X shared memory is used. platformRequest
 * and inputMethodRequest take the values as arguments and return what to set, or nothing.
 * requestX11OnWayland and followSessionInputMethod read the real environment and apply the result
 * with qputenv.
 */
#include "platform/desktop/displayserver.h"

#include <QtGlobal>

#include <cstring>

namespace petaro {

QByteArray platformRequest(const QByteArray &sessionType, const QByteArray &waylandDisplay,
    const QByteArray &chosenPlatform, bool platformArgument)
{
    // A QT_QPA_PLATFORM holding only whitespace counts as unset.
    if (!chosenPlatform.trimmed().isEmpty() || platformArgument)
        return {};
    if (!isWaylandSession(sessionType, waylandDisplay))
        return {};
    return QByteArrayLiteral("xcb;wayland");
}

bool isWaylandSession(const QByteArray &sessionType, const QByteArray &waylandDisplay)
{
    return sessionType.trimmed().toLower() == "wayland" || !waylandDisplay.isEmpty();
}

bool onWaylandSession()
{
    return isWaylandSession(qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"));
}

void requestX11OnWayland(int argc, char **argv)
{
    bool platformArgument = false;
    // Only the exact flags count, so a combined form such as "-platform=xcb" does not. argv[0],
    // the program's own name, is skipped.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            platformArgument = true;
    }
    const QByteArray request = platformRequest(qgetenv("XDG_SESSION_TYPE"),
        qgetenv("WAYLAND_DISPLAY"), qgetenv("QT_QPA_PLATFORM"), platformArgument);
    if (!request.isEmpty())
        qputenv("QT_QPA_PLATFORM", request);
}

namespace {

QByteArray qtInputModule(QByteArray method)
{
    method = method.trimmed().toLower();
    if (method == "ibus")
        return method;
    if (method == "fcitx" || method == "fcitx5")
        return QByteArrayLiteral("fcitx");
    return {};
}

} // namespace

QByteArray inputMethodRequest(
    const QByteArray &chosenModule, const QByteArray &xModifiers, const QByteArray &gtkModule)
{
    if (!chosenModule.trimmed().isEmpty())
        return {};
    // The X one first: the program talks to the session as an X client.
    const QByteArray key = QByteArrayLiteral("@im=");
    // For example, XMODIFIERS="@im=fcitx@x" gives "fcitx" once the name is cut at the next @. An
    // unknown name such as "uim" falls through to GTK_IM_MODULE.
    if (const qsizetype at = xModifiers.indexOf(key); at >= 0) {
        QByteArray name = xModifiers.mid(at + key.size());
        if (const qsizetype end = name.indexOf('@'); end >= 0)
            name.truncate(end);
        if (QByteArray module = qtInputModule(name); !module.isEmpty())
            return module;
    }
    return qtInputModule(gtkModule);
}

void followSessionInputMethod()
{
    const QByteArray module = inputMethodRequest(
        qgetenv("QT_IM_MODULE"), qgetenv("XMODIFIERS"), qgetenv("GTK_IM_MODULE"));
    if (!module.isEmpty())
        qputenv("QT_IM_MODULE", module);
}

namespace {
bool g_sharedMemoryRefused = false;
bool g_sharedMemoryOffByUs = false;
} // namespace

void preferImagesOverTheConnection()
{
    // A second call changes nothing, so the variable set by the first call is not mistaken for the
    // user's choice.
    if (g_sharedMemoryOffByUs)
        return;
    // Any value, even an empty one, counts as the user's choice.
    if (qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        g_sharedMemoryRefused = true;
        return;
    }
    qputenv("QT_XCB_NO_MITSHM", "1");
    g_sharedMemoryOffByUs = true;
}

bool sharedMemoryRefused()
{
    return g_sharedMemoryRefused;
}

} // namespace petaro
