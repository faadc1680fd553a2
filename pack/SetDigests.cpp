#include "pack/SetDigests.h"

#include <new>

#include "pack/ArchiveError.h"
#include "format/ChecksumLine.h"

namespace farrowdeck {

HashWorker::HashWorker() : m_hasher(digest::createHasher())
{
    if (!m_hasher)
        throw std::bad_alloc();
    m_thread = std::thread([this] { work(); });
}

HashWorker::~HashWorker()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_closing = true;
    }
    m_changed.notify_all();
    m_thread.join();
    digest::destroyHasher(m_hasher);
}

std::uint64_t HashWorker::queue(const Job& job)
{
    std::uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_jobs.push_back(job);
        ticket = ++m_queued;
    }
    m_changed.notify_all();
    return ticket;
}

std::uint64_t HashWorker::add(const std::uint8_t* bytes, std::size_t count)
{
    return count == 0 ? waitlessTicket() : queue(Job{bytes, count});
}

std::uint64_t HashWorker::endMessage()
{
    return queue(Job{});
}

void HashWorker::waitFor(std::uint64_t ticket)
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [&] { return m_done >= ticket; });
}

const std::vector<Digest>& HashWorker::digests()
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [&] { return m_done >= m_queued; });
    return m_digests;
}

std::uint64_t HashWorker::waitlessTicket()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_queued;
}

void HashWorker::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_changed.wait(hold, [&] { return m_closing || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;  // closing with nothing left
            job = m_jobs.front();
        }
        Digest digest{};
        if (job.bytes)
            digest::addBytes(m_hasher, job.bytes, job.count);
        else
            digest::finishDigest(m_hasher, digest.data());
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (!job.bytes)
                m_digests.push_back(digest);
            m_jobs.pop_front();
            ++m_done;
        }
        m_changed.notify_all();
    }
}

PackHashing::PackHashing(std::size_t blockSize, bool scrambled) : m_scrambled(scrambled)
{
    for (Slot& slot : m_slots) {
        slot.read.resize(blockSize);
        if (scrambled)
            slot.written.resize(blockSize);
    }
}

PackHashing::Block PackHashing::nextBlock()
{
    Slot& slot = m_slots[m_next];
    m_source.waitFor(slot.sourceTicket);
    m_files.waitFor(slot.fileTicket);
    return Block{slot.read.data(), m_scrambled ? slot.written.data() : slot.read.data()};
}

void PackHashing::submit(const Block& block, std::size_t count)
{
    Slot& slot = m_slots[m_next];
    slot.sourceTicket = m_source.add(block.read, count);
    slot.fileTicket = m_hashFiles ? m_files.add(block.written, count) : 0;
    m_next = (m_next + 1) % BlockCount;
}

void PackHashing::addFileBytes(const std::uint8_t* bytes, std::size_t count)
{
    if (!m_hashFiles)
        return;
    m_copies.emplace_back(bytes, bytes + count);
    m_files.add(m_copies.back().data(), count);
}

void PackHashing::endFile()
{
    if (m_hashFiles)
        m_files.endMessage();
}

std::string PackHashing::checksumText(const std::vector<std::string>& fileNames, const std::string& packedName,
                                      const Digest* firstFile)
{
    m_source.endMessage();
    std::vector<Digest> files;
    if (firstFile)
        files.push_back(*firstFile);
    const std::vector<Digest>& hashed = m_files.digests();
    files.insert(files.end(), hashed.begin(), hashed.end());
    const std::vector<Digest>& source = m_source.digests();
    return checksumFileText(fileNames, files, packedName, source.at(0));
}

std::string checksumFileText(const std::vector<std::string>& fileNames, const std::vector<Digest>& fileDigests,
                             const std::string& packedName, const Digest& packedDigest)
{
    if (fileNames.size() != fileDigests.size())
        throw ArchiveError("The checksums do not cover every file of the set");
    std::string text;
    char line[manifest::MaxLineLength];
    auto add = [&](const std::string& name, const Digest& digest) {
        const std::size_t length = manifest::formatLine(digest.data(), name.data(), name.size(), line, sizeof line);
        if (length == 0 || name.size() > manifest::MaxNameLength || name.find('\0') != std::string::npos)
            throw ArchiveError("Cannot write the checksum line of " + name);
        text.append(line, length);
    };
    for (std::size_t i = 0; i < fileNames.size(); ++i)
        add(fileNames[i], fileDigests[i]);
    if (!packedName.empty())  // an encrypted set's file has no line
        add(packedName, packedDigest);
    return text;
}

}  // namespace farrowdeck
