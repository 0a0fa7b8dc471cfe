// petaro_pointerprobe: how closely a note follows the pointer. It moves the
// pointer with XTest in small steps while a button is held and times each
// step until the window reports its new place or size (ConfigureNotify) and,
// for a size, until the program has drawn the window at it (the first damage
// after the ConfigureNotify). After the sizing steps it times the release
// too, until the program has drawn the whole window at its last size. A
// benchmark, not a test: see README.md.
//
//   petaro_pointerprobe WINDOW drag STEPS
//   petaro_pointerprobe WINDOW resize STEPS WIDTH HEIGHT
//
// Before it measures, the probe drags the note by its text to the top left
// of the screen and, for resize, sizes it by its bottom-right corner to
// WIDTH x HEIGHT. The measured steps go (4, 4) pixels out and back again, so
// the note stays about that size.

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Step = 4;
constexpr int Leg = 10; // steps out before the steps back
constexpr auto Patience = std::chrono::milliseconds(1000);
constexpr int ReleaseRounds = 20;

struct Probe
{
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    xcb_window_t win = 0;
    uint8_t damageEvent = 0;
    int x = 0, y = 0, w = 0, h = 0;
    int px = 0, py = 0;
};

void fail(const char *what)
{
    std::fprintf(stderr, "petaro_pointerprobe: %s\n", what);
    std::exit(2);
}

void readGeometry(Probe &p)
{
    auto *g = xcb_get_geometry_reply(p.c, xcb_get_geometry(p.c, p.win), nullptr);
    if (!g)
        fail("the window is gone");
    auto *t = xcb_translate_coordinates_reply(
        p.c, xcb_translate_coordinates(p.c, p.win, p.root, 0, 0), nullptr);
    if (!t)
        fail("the window is gone");
    p.x = t->dst_x;
    p.y = t->dst_y;
    p.w = g->width;
    p.h = g->height;
    std::free(g);
    std::free(t);
}

void fake(Probe &p, uint8_t type, uint8_t detail, int x = 0, int y = 0)
{
    xcb_test_fake_input(p.c, type, detail, XCB_CURRENT_TIME, p.root, int16_t(x), int16_t(y), 0);
    xcb_flush(p.c);
}

void moveTo(Probe &p, int x, int y)
{
    p.px = x;
    p.py = y;
    fake(p, XCB_MOTION_NOTIFY, 0, x, y);
}

// Waits until `done` takes an event or the patience runs out.
template <typename F> bool waitFor(Probe &p, F done)
{
    const auto deadline = Clock::now() + Patience;
    for (;;) {
        while (xcb_generic_event_t *e = xcb_poll_for_event(p.c)) {
            const bool got = done(e);
            std::free(e);
            if (got)
                return true;
        }
        if (xcb_connection_has_error(p.c))
            fail("the X connection broke");
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd { xcb_get_file_descriptor(p.c), POLLIN, 0 };
        poll(&fd, 1, int(left.count()));
    }
}

bool configured(const xcb_generic_event_t *e, xcb_window_t win)
{
    return (e->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY
        && reinterpret_cast<const xcb_configure_notify_event_t *>(e)->window == win;
}

// Waits for the window to move (drag) or to change its size. A program
// scaled by a fractional factor moves by a rounded step, so any change counts.
bool waitConfigured(Probe &p, bool size)
{
    const int x = p.x, y = p.y, w = p.w, h = p.h;
    return waitFor(p, [&](const xcb_generic_event_t *e) {
        if (!configured(e, p.win))
            return false;
        const auto *c = reinterpret_cast<const xcb_configure_notify_event_t *>(e);
        p.w = c->width;
        p.h = c->height;
        // A window without a window manager reports its place relative to
        // its parent, the root.
        p.x = c->x;
        p.y = c->y;
        return size ? (c->width != w || c->height != h) : (c->x != x || c->y != y);
    });
}

bool waitDamage(Probe &p)
{
    const bool got = waitFor(p, [&](const xcb_generic_event_t *e) {
        return (e->response_type & 0x7f) == p.damageEvent + XCB_DAMAGE_NOTIFY;
    });
    // Later rectangles of the same drawing are no next step's.
    while (xcb_generic_event_t *e = xcb_poll_for_event(p.c))
        std::free(e);
    return got;
}

// Waits for the drawing that reaches the window's bottom-right pixel: the
// last part of a whole picture, sent from the top down.
bool waitCornerDrawn(Probe &p)
{
    return waitFor(p, [&](const xcb_generic_event_t *e) {
        if ((e->response_type & 0x7f) != p.damageEvent + XCB_DAMAGE_NOTIFY)
            return false;
        const auto *d = reinterpret_cast<const xcb_damage_notify_event_t *>(e);
        return d->area.x + d->area.width >= p.w && d->area.y + d->area.height >= p.h;
    });
}

void settle()
{
    struct timespec ts
    {
        0, 100 * 1000 * 1000
    };
    nanosleep(&ts, nullptr);
}

// Unmeasured: moves the held pointer to x, y in big steps.
void travel(Probe &p, int x, int y)
{
    while (p.px != x || p.py != y) {
        const int nx = p.px + std::clamp(x - p.px, -40, 40);
        const int ny = p.py + std::clamp(y - p.py, -40, 40);
        moveTo(p, nx, ny);
        settle();
    }
    settle();
    while (xcb_generic_event_t *e = xcb_poll_for_event(p.c))
        std::free(e);
}

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}

void report(const char *what, const std::vector<double> &ms, int missed)
{
    std::printf("  %-22s median %6.2f  p90 %6.2f  p99 %6.2f  max %6.2f ms  (%zu steps%s)\n", what,
        percentile(ms, 0.5), percentile(ms, 0.9), percentile(ms, 0.99), percentile(ms, 1.0),
        ms.size(), missed ? (", " + std::to_string(missed) + " missed").c_str() : "");
}

double since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        fail("usage: petaro_pointerprobe WINDOW drag|resize STEPS [WIDTH HEIGHT]");
    Probe p;
    p.win = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const bool resize = std::string(argv[2]) == "resize";
    const int steps = std::atoi(argv[3]);
    if (resize && argc < 6)
        fail("resize needs WIDTH HEIGHT");

    p.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(p.c))
        fail("no X display");
    p.root = xcb_setup_roots_iterator(xcb_get_setup(p.c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(p.c, p.win, XCB_CW_EVENT_MASK, &mask);
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(p.c, &xcb_damage_id);
    if (!damage || !damage->present)
        fail("the X server has no DAMAGE extension");
    p.damageEvent = damage->first_event;
    std::free(xcb_damage_query_version_reply(p.c, xcb_damage_query_version(p.c, 1, 1), nullptr));
    const xcb_damage_damage_t dmg = xcb_generate_id(p.c);
    xcb_damage_create(p.c, dmg, p.win, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    readGeometry(p);

    // To the top left, by the text.
    const int home = 8;
    moveTo(p, p.x + 60, p.y + p.h / 2);
    settle();
    fake(p, XCB_BUTTON_PRESS, 1);
    settle();
    travel(p, home + 60, home + p.h / 2);
    fake(p, XCB_BUTTON_RELEASE, 1);
    settle();
    readGeometry(p);

    std::vector<double> configure, repaint;
    int missed = 0;
    if (resize) {
        const int width = std::atoi(argv[4]);
        const int height = std::atoi(argv[5]);
        moveTo(p, p.x + p.w - 2, p.y + p.h - 2);
        settle();
        fake(p, XCB_BUTTON_PRESS, 1);
        settle();
        travel(p, p.x + width - 2, p.y + height - 2);
        readGeometry(p);
        std::printf("resize, one (%d, %d) px step at %dx%d:\n", Step, Step, p.w, p.h);
    } else {
        moveTo(p, p.x + 60, p.y + p.h / 2);
        settle();
        fake(p, XCB_BUTTON_PRESS, 1);
        settle();
        std::printf("drag, one (%d, %d) px step of a %dx%d note:\n", Step, Step, p.w, p.h);
    }
    for (int i = 0; i < steps; ++i) {
        const int d = (i / Leg) % 2 ? -Step : Step;
        const auto t0 = Clock::now();
        moveTo(p, p.px + d, p.py + d);
        if (!waitConfigured(p, resize)) {
            ++missed;
            readGeometry(p);
            continue;
        }
        configure.push_back(since(t0));
        if (resize) {
            if (waitDamage(p))
                repaint.push_back(since(t0));
            else
                ++missed;
        }
    }
    fake(p, XCB_BUTTON_RELEASE, 1);
    settle();
    // The release of a sizing drag: the program's own drawing of the whole
    // window at its last size. Each round is a press, one step (out, then
    // back), and the release.
    std::vector<double> released;
    int releasesMissed = 0;
    for (int i = 0; resize && i < ReleaseRounds; ++i) {
        // Apart from the last release by more than a double-click's time:
        // a double-click on a note opens its editor.
        for (int n = 0; n < 6; ++n)
            settle();
        readGeometry(p);
        fake(p, XCB_BUTTON_PRESS, 1);
        settle();
        const int d = i % 2 ? -Step : Step;
        moveTo(p, p.px + d, p.py + d);
        if (!waitConfigured(p, true))
            ++releasesMissed;
        settle();
        while (xcb_generic_event_t *e = xcb_poll_for_event(p.c))
            std::free(e);
        const auto t0 = Clock::now();
        fake(p, XCB_BUTTON_RELEASE, 1);
        if (waitCornerDrawn(p))
            released.push_back(since(t0));
        else
            ++releasesMissed;
        settle();
    }
    report("to ConfigureNotify", configure, resize ? 0 : missed);
    if (resize) {
        report("to repaint (damage)", repaint, missed);
        std::printf("release of the sizing drag, %d rounds:\n", ReleaseRounds);
        report("to the whole picture", released, releasesMissed);
    }
    xcb_damage_destroy(p.c, dmg);
    xcb_disconnect(p.c);
    return 0;
}
