#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace petaro::bench {

// What the benchmark asks the X server: which windows a process has and
// whether its tray icon sits in the tray host.
class XWindows
{
public:
    XWindows() = default;
    ~XWindows();
    XWindows(const XWindows &) = delete;
    XWindows &operator=(const XWindows &) = delete;

    // Connects to $DISPLAY and starts watching the tray host's windows. On
    // failure returns false with a message.
    bool connect(std::string *error);

    // The viewable icon window of `pid` inside the tray host, or 0.
    uint32_t trayIconOf(pid_t pid);

    // Waits for the tray host to change, at most `timeoutMs`. Returns at
    // once when it changed since the last call. Watching events rather than
    // asking in a tight loop keeps the X server free for the program.
    void waitForTrayChange(int timeoutMs);

    // How many viewable top-level windows `pid` has.
    int visibleTopLevels(pid_t pid);

private:
    struct Window
    {
        uint32_t id;
        bool viewable;
        uint32_t pid;
    };

    std::vector<uint32_t> children(const std::vector<uint32_t> &parents);
    std::vector<Window> describe(const std::vector<uint32_t> &ids);
    std::vector<uint32_t> trayHosts();
    void watch(const std::vector<uint32_t> &ids);
    uint32_t atom(const char *name);

    xcb_connection_t *m_conn = nullptr;
    uint32_t m_root = 0;
    uint32_t m_pidAtom = 0;
    std::vector<uint32_t> m_hosts;
};

} // namespace petaro::bench
