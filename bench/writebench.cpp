// One record write: what a drag costs (handed to the system) and what a
// commit costs (waited for on the disk), on the file system of a folder.
#include "core/filenames.h"
#include "core/recordfile.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Bytes per record, used for every buffer written, blank or timed.
constexpr int RecordLength = 588;
// Slots are written in turn: with the default 200 writes, slots 1 to 20 get seven writes each and
// slots 21 to 30 get six.
constexpr int Records = 30;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // Takes the upper middle on an even count: 200 samples give index 100, the 101st smallest. An
    // empty vector gives 0.
    return v.empty() ? 0 : v[v.size() / 2];
}

void measure(petaro::RecordFile &file, bool durable, int writes)
{
    std::vector<double> us;
    us.reserve(size_t(writes));
    for (int i = 0; i < writes; ++i) {
        // Every write changes the record, so none is skipped.
        const QByteArray bytes(RecordLength, char('a' + i % 26));
        const auto start = std::chrono::steady_clock::now();
        // Slot 1 + i % Records walks 1 to 30 and wraps, so i = 30 writes slot 1 again. A failure
        // ends the run with 2 before any line is printed.
        if (!file.write(1 + i % Records, bytes, nullptr, durable)) {
            std::fprintf(stderr, "petaro_writebench: a write failed\n");
            std::exit(2);
        }
        const auto end = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    // max_element needs at least one sample; main keeps writes at 1 or more.
    std::printf("%-28s median %8.1f us   max %8.1f us   (%d writes)\n",
        durable ? "write + fdatasync (commit)" : "write (drag)", median(us),
        *std::max_element(us.begin(), us.end()), writes);
}

} // namespace

int main(int argc, char **argv)
{
    int writes = 200;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A non-numeric count reads as 0 and is raised to 1; an unknown flag, or one missing its
        // value, gets the usage line and exit code 2.
        if (a == "--writes" && i + 1 < argc)
            writes = std::max(1, std::atoi(argv[++i]));
        else if (a == "--dir" && i + 1 < argc)
            folder = argv[++i];
        else {
            std::fprintf(stderr, "usage: petaro_writebench [--writes N] [--dir FOLDER]\n");
            return 2;
        }
    }
    // XXXXXX becomes a unique name, and the folder is removed when dir goes out of scope.
    QTemporaryDir dir(folder.empty()
            ? QDir::tempPath() + QStringLiteral("/petaro-write-XXXXXX")
            : QString::fromStdString(folder) + QStringLiteral("/petaro-write-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "petaro_writebench: no temporary folder\n");
        return 2;
    }
    petaro::RecordFile file(RecordLength, Records, qint64(Records) * RecordLength);
    QString error;
    if (!file.open(dir.filePath(petaro::kNoteFile), &error)) {
        std::fprintf(stderr, "petaro_writebench: cannot open the file\n");
        return 2;
    }
    file.setKeepBackup(false);
    // Every slot is written once with blanks and committed before timing starts.
    for (int n = 1; n <= Records; ++n)
        file.write(n, QByteArray(RecordLength, ' '), nullptr, true);
    std::printf(
        "petaro record write benchmark (%s)\n", qPrintable(QDir::toNativeSeparators(dir.path())));
    // Drag writes are timed first, then commits, on the same file.
    measure(file, false, writes);
    measure(file, true, writes);
    return 0;
}
