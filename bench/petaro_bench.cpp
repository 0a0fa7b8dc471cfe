// Start-up benchmark of the built program: time from exec to the tray icon
// sitting in the tray host, resident memory after start-up, and CPU use
// while idle, with no notes and with 30 notes shown. Needs an X server with
// a tray host (bench.sh starts both).
#include "core/datafolder.h"
#include "notefixture.h"
#include "xwindows.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Lets posix_spawn hand the benchmark's own environment to the program it starts.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using petaro::bench::XWindows;

// runs is the number of counted starts for each case, and idleSeconds is how long the idle CPU is
// sampled.
struct Options
{
    std::string program;
    int runs = 10;
    int idleSeconds = 5;
};

struct Case
{
    const char *name;
    int shown;
};

// readyMs holds one time for each counted start. The other fields come from the single extra start
// that measure makes at the end.
struct Result
{
    std::vector<double> readyMs;
    double rssMiB = 0;
    double anonMiB = 0;
    double idleCpuPercent = 0;
    int windows = 0;
};

[[noreturn]] void die(const std::string &message)
{
    std::fprintf(stderr, "petaro_bench: %s\n", message.c_str());
    std::exit(2);
}

// The program gets no arguments beyond its own path. A failed spawn ends the benchmark.
pid_t spawn(const std::string &program)
{
    pid_t pid = 0;
    char *argv[] = { const_cast<char *>(program.c_str()), nullptr };
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        die("cannot start " + program);
    return pid;
}

// WNOHANG makes this a non-blocking check. It reaps the child on the call where it sees it ended.
bool exited(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// Polls every 2 ms for up to 10 s after SIGTERM, then kills and waits blocking. Either way the
// child is reaped before the next start.
void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + 10s;
    while (!exited(pid)) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(2ms);
    }
}

// Starts the program and waits for its tray icon. Returns the pid and the
// milliseconds from exec to the icon.
std::pair<pid_t, double> startToReady(const Options &o, XWindows &x)
{
    const auto t0 = Clock::now();
    const pid_t pid = spawn(o.program);
    const auto deadline = t0 + 30s;
    while (!x.trayIconOf(pid)) {
        if (exited(pid))
            die("the program ended during start-up");
        if (Clock::now() > deadline) {
            stop(pid);
            die("no tray icon within 30 s (is a tray host running?)");
        }
        x.waitForTrayChange(20);
    }
    // The clock started before the spawn, so process creation counts in the time.
    const std::chrono::duration<double, std::milli> ms = Clock::now() - t0;
    return { pid, ms.count() };
}

// A line of /proc/<pid>/status in MiB: VmRSS (all resident pages), RssAnon
// (the program's own; the rest are pages of the shared libraries).
double statusMiB(pid_t pid, const std::string &field)
{
    // The field carries its colon (for example "VmRSS:"). Lines whose first token differs are
    // skipped to their newline. The value is in kB, so 16384 kB gives 16 MiB. The result is 0 when
    // the field is absent or the file cannot be read.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (in >> key) {
        if (key == field) {
            double kb = 0;
            in >> kb;
            return kb / 1024;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

// CPU time of every thread of the process, in nanoseconds.
double cpuNs(pid_t pid)
{
    double total = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    // The first number in each thread's schedstat is its time on the CPU in nanoseconds.
    for (const auto &task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0;
        if (in >> ns)
            total += ns;
    }
    return total;
}

// Writes the fixture into the program's own folder and deletes the *.bak files in its local
// folder, so every start finds the same files.
void prepare(const Options &o, const Case &c)
{
    const QString dir = QFileInfo(QString::fromStdString(o.program)).absolutePath();
    QDir d(petaro::localFolder(dir));
    for (const QString &name : d.entryList({ QStringLiteral("*.bak") }, QDir::Files))
        d.remove(name);
    QString error;
    if (!petaro::bench::writeNoteFixture(dir, c.shown, &error))
        die(error.toStdString());
}

Result measure(const Options &o, const Case &c, XWindows &x)
{
    Result r;
    // One start to warm the caches, not counted.
    for (int i = 0; i <= o.runs; ++i) {
        prepare(o, c);
        const auto [pid, ms] = startToReady(o, x);
        if (i > 0)
            r.readyMs.push_back(ms);
        stop(pid);
    }

    // A fresh start for memory and idle CPU. The 2 s pause lets start-up work finish before
    // sampling.
    prepare(o, c);
    const pid_t pid = startToReady(o, x).first;
    std::this_thread::sleep_for(2s);
    r.windows = x.visibleTopLevels(pid);
    r.rssMiB = statusMiB(pid, "VmRSS:");
    r.anonMiB = statusMiB(pid, "RssAnon:");
    const double cpu0 = cpuNs(pid);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(o.idleSeconds));
    const double cpu1 = cpuNs(pid);
    const std::chrono::duration<double, std::nano> wall = Clock::now() - t0;
    // CPU nanoseconds over wall nanoseconds: 5 ms of CPU in 5 s gives 0.1 %. With several threads
    // busy this can pass 100.
    r.idleCpuPercent = (cpu1 - cpu0) / wall.count() * 100;
    stop(pid);
    return r;
}

// Counts go through atoi and are kept at least 1, so a non-number becomes 1. The first argument
// not starting with '-' is the program, and anything else prints the usage. The path is made
// absolute because posix_spawn does no PATH search and prepare takes the folder from it.
Options parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            o.runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--idle-seconds" && i + 1 < argc)
            o.idleSeconds = std::max(1, std::atoi(argv[++i]));
        else if (o.program.empty() && a[0] != '-')
            o.program = a;
        else
            die("usage: petaro_bench PROGRAM [--runs N] [--idle-seconds S]");
    }
    if (o.program.empty())
        die("usage: petaro_bench PROGRAM [--runs N] [--idle-seconds S]");
    o.program = std::filesystem::absolute(o.program).string();
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    // --fixture FOLDER SHOWN: only writes the record files (for cost.sh).
    if (argc == 4 && std::string(argv[1]) == "--fixture") {
        QString error;
        if (!petaro::bench::writeNoteFixture(
                QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), &error))
            die(error.toStdString());
        return 0;
    }
    const Options o = parse(argc, argv);
    XWindows x;
    std::string error;
    if (!x.connect(&error))
        die(error);

    const Case cases[] = { { "no notes", 0 }, { "30 notes shown", 30 } };
    std::printf("%-16s %-24s %-9s %-10s %-12s %s\n", "case", "ready ms: median (range)", "RSS MiB",
        "anon MiB", "idle CPU %", "windows");
    for (const Case &c : cases) {
        Result r = measure(o, c, x);
        std::sort(r.readyMs.begin(), r.readyMs.end());
        // readyMs is never empty, since runs is at least 1. An even count takes the upper middle:
        // 10 sorted times give index 5, the sixth.
        const double median = r.readyMs[r.readyMs.size() / 2];
        char ready[64];
        std::snprintf(
            ready, sizeof ready, "%.0f (%.0f-%.0f)", median, r.readyMs.front(), r.readyMs.back());
        std::printf("%-16s %-24s %-9.1f %-10.1f %-12.3f %d\n", c.name, ready, r.rssMiB, r.anonMiB,
            r.idleCpuPercent, r.windows);
        std::fflush(stdout);
    }
    std::printf("runs: %d a case after one warm-up; idle CPU over %d s\n", o.runs, o.idleSeconds);
    // %% prints a single percent sign.
    std::printf("targets: ready about 60 ms (no notes) and 125 ms (30 shown), RSS 16-21 MiB,\n"
                "         idle CPU under 0.1 %%, each within about 15 %%\n");
    return 0;
}
