/*
 * Sets the environment variables Qt reads when QApplication is made, to pick the platform plugin
 * and turn off X shared memory. platformRequest takes the environment as arguments and has no
 * effects of its own; requestX11OnWayland reads the real values and the arguments and applies its
 * answer.
 */
#include "desktop/displayserver.h"

#include <QtGlobal>

#include <cstring>

namespace petaro {

QByteArray platformRequest(const QByteArray &sessionType, const QByteArray &waylandDisplay,
    const QByteArray &chosenPlatform, bool platformArgument)
{
    if (!chosenPlatform.trimmed().isEmpty() || platformArgument)
        return {};
    // A session counts as Wayland when XDG_SESSION_TYPE is "wayland" in any case and spacing, or
    // when WAYLAND_DISPLAY is set at all, even under a session type of x11.
    const bool wayland = sessionType.trimmed().toLower() == "wayland" || !waylandDisplay.isEmpty();
    if (!wayland)
        return {};
    return QByteArrayLiteral("xcb;wayland");
}

void requestX11OnWayland(int argc, char **argv)
{
    bool platformArgument = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            platformArgument = true;
    }
    const QByteArray request = platformRequest(qgetenv("XDG_SESSION_TYPE"),
        qgetenv("WAYLAND_DISPLAY"), qgetenv("QT_QPA_PLATFORM"), platformArgument);
    if (!request.isEmpty())
        qputenv("QT_QPA_PLATFORM", request);
}

void preferImagesOverTheConnection()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

} // namespace petaro
