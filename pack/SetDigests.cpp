#include "pack/SetDigests.h"

#include <new>

#include "pack/ArchiveError.h"
#include "format/ChecksumLine.h"

namespace farrowdeck {

HashWorker::HashWorker()
{
    for (digest::Hasher*& hasher : m_hashers) {
        hasher = digest::createHasher();
        if (!hasher) {
            for (digest::Hasher* made : m_hashers)
                digest::destroyHasher(made);
            throw std::bad_alloc();
        }
    }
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
    for (digest::Hasher* hasher : m_hashers)
        digest::destroyHasher(hasher);
}

std::uint64_t HashWorker::queue(const Job& job)
{
    std::uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (job.ends < 0 && job.count[0] == 0 && job.count[1] == 0)
            return m_queued;  // nothing to wait for
        m_jobs.push_back(job);
        ticket = ++m_queued;
    }
    m_changed.notify_all();
    return ticket;
}

std::uint64_t HashWorker::add(const std::uint8_t* bytes0, std::size_t count0, const std::uint8_t* bytes1,
                              std::size_t count1)
{
    Job job;
    job.bytes[0] = bytes0;
    job.count[0] = count0;
    job.bytes[1] = bytes1;
    job.count[1] = count1;
    return queue(job);
}

std::uint64_t HashWorker::endMessage(int stream)
{
    Job job;
    job.ends = stream;
    return queue(job);
}

void HashWorker::waitFor(std::uint64_t ticket)
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [&] { return m_done >= ticket; });
}

const std::vector<Digest>& HashWorker::digests(int stream)
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [&] { return m_done >= m_queued; });
    return m_digests[stream];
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
        if (job.ends >= 0)
            digest::finishDigest(m_hashers[job.ends], digest.data());
        else if (job.count[0] > 0 && job.count[1] > 0)
            digest::addBytesPair(m_hashers[0], job.bytes[0], job.count[0], m_hashers[1], job.bytes[1], job.count[1]);
        else
            for (int stream = 0; stream < StreamCount; ++stream)
                if (job.count[stream] > 0)
                    digest::addBytes(m_hashers[stream], job.bytes[stream], job.count[stream]);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (job.ends >= 0)
                m_digests[job.ends].push_back(digest);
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
    m_hashing.waitFor(slot.ticket);
    return Block{slot.read.data(), m_scrambled ? slot.written.data() : slot.read.data()};
}

void PackHashing::submit(const Block& block, std::size_t count)
{
    Slot& slot = m_slots[m_next];
    // The set file's bytes and the source's run in step here: hashed as a
    // pair (the same bytes twice when they are not scrambled).
    slot.ticket = m_hashing.add(m_hashFiles ? block.written : nullptr, m_hashFiles ? count : 0, block.read, count);
    m_next = (m_next + 1) % BlockCount;
}

void PackHashing::addFileBytes(const std::uint8_t* bytes, std::size_t count)
{
    if (!m_hashFiles)
        return;
    m_copies.emplace_back(bytes, bytes + count);
    m_hashing.add(m_copies.back().data(), count, nullptr, 0);
}

void PackHashing::endFile()
{
    if (m_hashFiles)
        m_hashing.endMessage(Files);
}

std::string PackHashing::checksumText(const std::vector<std::string>& fileNames, const std::string& packedName,
                                      const Digest* firstFile)
{
    m_hashing.endMessage(Source);
    std::vector<Digest> files;
    if (firstFile)
        files.push_back(*firstFile);
    const std::vector<Digest>& hashed = m_hashing.digests(Files);
    files.insert(files.end(), hashed.begin(), hashed.end());
    const std::vector<Digest>& source = m_hashing.digests(Source);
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
    add(packedName, packedDigest);
    return text;
}

}  // namespace farrowdeck
