#pragma once

// A record file that fails the way disks do, for the tests of saving.

#include "platform/files/privatefile.h"

#include <algorithm>
#include <memory>

namespace petaro::test {

// Writes that would make the file longer than `limit` stop there (a full
// disk); `failNextAfter` makes the next write stop after that many bytes,
// coming back short or, with `failWithError`, with an error; reads of bytes
// from `badFrom` on fail (a bad sector); `failSync` fails the waits for the
// disk, which it counts.
class FaultFile : public PrivateFile
{
public:
    explicit FaultFile(std::unique_ptr<PrivateFile> real)
        : m_real(std::move(real))
    { }

    qint64 limit = -1;
    qint64 failNextAfter = -1;
    bool failWithError = false;
    qint64 badFrom = -1;
    bool failSync = false; // the disk reports an error when waited for
    int syncs = 0;

    qint64 size() override { return m_real->size(); }
    qint64 readAt(qint64 pos, char *data, qint64 length) override
    {
        if (badFrom >= 0 && pos + length > badFrom) {
            m_fault = FileFault::Io;
            return -1;
        }
        return m_real->readAt(pos, data, length);
    }
    qint64 writeAt(qint64 pos, const char *data, qint64 length) override
    {
        qint64 allowed = length;
        if (failNextAfter >= 0) {
            allowed = std::min(allowed, failNextAfter);
            failNextAfter = -1;
        }
        if (limit >= 0)
            allowed = std::min(allowed, std::max<qint64>(0, limit - pos));
        if (allowed == length)
            return m_real->writeAt(pos, data, length);
        const qint64 done = allowed > 0 ? m_real->writeAt(pos, data, allowed) : 0;
        m_fault = FileFault::NoSpace;
        return failWithError || done == 0 ? -1 : done;
    }
    bool resize(qint64 length) override { return m_real->resize(length); }
    bool syncData() override
    {
        ++syncs;
        if (failSync) {
            m_fault = FileFault::Io;
            return false;
        }
        return m_real->syncData();
    }
    bool hasName() override { return m_real->hasName(); }
    FileStamp stamp() override { return m_real->stamp(); }

private:
    std::unique_ptr<PrivateFile> m_real;
};

// Opens `path` for `file` through a FaultFile, and hands that back.
template <class Records> FaultFile *openFaulty(Records &file, const QString &path)
{
    auto fault = std::make_unique<FaultFile>(openPrivateFile(path, OpenHow::OpenOrCreate, nullptr));
    FaultFile *raw = fault.get();
    file.openFile(std::move(fault), path);
    return raw;
}

} // namespace petaro::test
