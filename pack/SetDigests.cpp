#include "pack/SetDigests.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "pack/PackError.h"
#include "format/ChecksumLine.h"

namespace farrowdeck {

HashWorker::HashWorker()
{
    for (digest::Hasher*& hasher : m_hashers) {
        hasher = digest::createHasher();
        if (!hasher) {
            // The destructor does not run when a constructor throws, so the hashers made so far
            // are released here.
            for (digest::Hasher* made : m_hashers)
                digest::destroyHasher(made);
            throw std::bad_alloc();
        }
    }
    // Started last, because work() uses the hashers and the lock at once.
    m_thread = std::thread([this] { work(); });
}

HashWorker::~HashWorker()
{
    {
        // Set under the lock so that the worker cannot miss it between testing m_closing and going
        // to sleep.
        std::lock_guard<std::mutex> hold(m_lock);
        m_closing = true;
    }
    m_changed.notify_all();
    // The worker leaves only when it finds no piece to take, so queued pieces are still hashed and
    // their bytes must stay valid until the join. The hashers can go only after that.
    m_thread.join();
    for (digest::Hasher* hasher : m_hashers)
        digest::destroyHasher(hasher);
}

std::uint64_t HashWorker::queue(const Job& job)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (job.pieces[0].empty() && job.pieces[1].empty())
            return m_queued;  // nothing to wait for
        // The job holds pointers, not the bytes themselves. The caller must leave the buffers
        // alone until the returned ticket has passed.
        m_jobs.push_back(job);
        ++m_queued;
    }
    m_changed.notify_all();
    return m_queued;  // only the caller's thread queues
}

std::uint64_t HashWorker::add(const std::uint8_t* bytes0, std::size_t count0, const std::uint8_t* bytes1,
                              std::size_t count1)
{
    Job job;
    job.pieces[0].bytes = bytes0;
    job.pieces[0].count = count0;
    job.pieces[1].bytes = bytes1;
    job.pieces[1].count = count1;
    return queue(job);
}

std::uint64_t HashWorker::endMessage(int stream)
{
    Job job;
    // An end piece carries no bytes; it makes hash() finish the stream's digest. The other
    // stream's piece stays empty and is skipped.
    job.pieces[stream].end = true;
    return queue(job);
}

bool HashWorker::take(int stream, Piece* piece)
{
    // Called with m_lock held. A stream has one piece in work at a time, since its hasher must get
    // the bytes in queue order.
    if (m_busy[stream])
        return false;
    // Cursors count jobs from the very first, while m_first is the number of the job at the
    // queue's front. With m_first at 5 and a cursor at 7, the job is m_jobs[2].
    while (m_next[stream] < m_queued && m_jobs[m_next[stream] - m_first].pieces[stream].empty())
        ++m_next[stream];
    if (m_next[stream] == m_queued)
        return false;
    *piece = m_jobs[m_next[stream] - m_first].pieces[stream];
    m_busy[stream] = true;
    return true;
}

void HashWorker::finished(int stream, const Piece& piece, const Digest& digest)
{
    if (piece.end)
        m_digests[stream].push_back(digest);
    m_busy[stream] = false;
    ++m_next[stream];
    // A job is dropped once both streams are past it. With m_first at 5 and cursors at 8 and 6,
    // one job goes and m_first stops at 6.
    while (m_first < m_next[0] && m_first < m_next[1]) {
        m_jobs.pop_front();
        ++m_first;
    }
}

Digest HashWorker::hash(int stream, const Piece& piece)
{
    // Stays zero for a piece of bytes; finished() stores the digest only for an end piece.
    Digest digest{};
    if (piece.end)
        digest::finishDigest(m_hashers[stream], digest.data());
    else
        digest::addBytes(m_hashers[stream], piece.bytes, piece.count);
    return digest;
}

void HashWorker::waitFor(std::uint64_t ticket)
{
    std::unique_lock<std::mutex> hold(m_lock);
    while (!passed(ticket)) {
        // Rather than wait, hash whichever stream the worker left free:
        // the two then run side by side, one on each thread.
        Piece piece;
        int stream = 0;
        if (take(0, &piece))
            stream = 0;
        else if (take(1, &piece))
            stream = 1;
        else {
            // take() moves a cursor past empty pieces: that alone may have
            // passed the ticket.
            if (!passed(ticket))
                m_changed.wait(hold);
            continue;
        }
        // Hashing runs without the lock so the other thread can go on. The busy mark set by take()
        // keeps this stream reserved meanwhile.
        hold.unlock();
        const Digest digest = hash(stream, piece);
        hold.lock();
        finished(stream, piece, digest);
        m_changed.notify_all();
    }
}

const std::vector<Digest>& HashWorker::digests(int stream)
{
    // Waits for both streams, not just the one asked for. The reference is used after the lock is
    // gone, so nothing more may be queued for that stream while it is being read.
    waitFor(m_queued);
    std::lock_guard<std::mutex> hold(m_lock);
    return m_digests[stream];
}

void HashWorker::work()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        Piece pieces[StreamCount];
        bool taken[StreamCount] = {};
        for (;;) {
            // Both streams are tried in one go, so that two byte pieces can be hashed as a pair
            // below.
            for (int stream = 0; stream < StreamCount; ++stream)
                taken[stream] = take(stream, &pieces[stream]);
            if (taken[0] || taken[1])
                break;
            // Looked at only after both takes came back empty, which is what drains the queue
            // before the thread ends.
            if (m_closing)
                return;
            m_changed.wait(hold);
        }
        hold.unlock();
        Digest digests[StreamCount] = {};
        // The pair call only adds bytes, so an end piece on either side sends both through hash()
        // one after the other.
        if (taken[0] && taken[1] && !pieces[0].end && !pieces[1].end) {
            digest::addBytesPair(m_hashers[0], pieces[0].bytes, pieces[0].count, m_hashers[1], pieces[1].bytes,
                                 pieces[1].count);
        } else {
            for (int stream = 0; stream < StreamCount; ++stream)
                if (taken[stream])
                    digests[stream] = hash(stream, pieces[stream]);
        }
        hold.lock();
        for (int stream = 0; stream < StreamCount; ++stream)
            if (taken[stream])
                finished(stream, pieces[stream], digests[stream]);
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

void PackHashing::feedSource(SourceFeed feed)
{
    m_feed = feed;
    if (feed == SourceFeed::Tapped && !m_scrambled) {
        m_scrambled = true;
        for (Slot& slot : m_slots)
            slot.written.resize(slot.read.size());
    }
}

void PackHashing::addSourceBytes(const std::uint8_t* bytes, std::size_t count)
{
    std::vector<std::uint8_t>& read = m_slots[m_next].read;
    if (m_feed != SourceFeed::Tapped || count > read.size() - m_sourceFill)
        throw std::logic_error("More of the packed file than a block holds came before the block");
    std::memcpy(read.data() + m_sourceFill, bytes, count);
    m_sourceFill += count;
}

PackHashing::Block PackHashing::nextBlock()
{
    Slot& slot = m_slots[m_next];
    // The slot's last bytes may still be waiting to be hashed; filling the buffer sooner would
    // change the digest. This wait also keeps the reader at most BlockCount blocks ahead.
    m_hashing.waitFor(slot.ticket);
    return Block{slot.read.data(), m_scrambled ? slot.written.data() : slot.read.data()};
}

void PackHashing::submit(const Block& block, std::size_t count)
{
    Slot& slot = m_slots[m_next];
    // The set file's bytes and the source's run in step here: hashed as a
    // pair (the same bytes twice when they are not scrambled).
    const std::uint8_t* source = block.read;
    std::size_t sourceCount = count;
    if (m_feed != SourceFeed::Block) {
        source = slot.read.data();
        sourceCount = m_sourceFill;
    }
    slot.ticket = m_hashing.add(m_hashFiles ? block.written : nullptr, m_hashFiles ? count : 0, source, sourceCount);
    m_sourceFill = 0;
    m_next = (m_next + 1) % BlockCount;
}

void PackHashing::addFileBytes(const std::uint8_t* bytes, std::size_t count)
{
    if (!m_hashFiles)
        return;
    // Hashing happens later, when the caller's buffer may be gone, so a copy is kept in m_copies.
    // It is not reused, so its ticket is not needed.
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
    // Without this end piece the source would have no digest and source.at(0) below would throw.
    m_hashing.endMessage(Source);
    std::vector<Digest> files;
    // A digest the caller supplies for the first file goes ahead of the hashed ones, to match the
    // order of fileNames.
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
        throw PackError("The checksums do not cover every file of the set");
    std::string text;
    char line[manifest::MaxLineLength];
    auto add = [&](const std::string& name, const Digest& digest) {
        const std::size_t length = manifest::formatLine(digest.data(), name.data(), name.size(), line, sizeof line);
        if (length == 0 || name.size() > manifest::MaxNameLength || name.find('\0') != std::string::npos)
            throw PackError("Cannot write the checksum line of " + name);
        text.append(line, length);
    };
    for (std::size_t i = 0; i < fileNames.size(); ++i)
        add(fileNames[i], fileDigests[i]);
    if (!packedName.empty())  // an encrypted set's file has no line
        add(packedName, packedDigest);
    return text;
}

}  // namespace farrowdeck
