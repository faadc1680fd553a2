#pragma once
// The digests a pack computes for the checksum file while it writes: one per
// file of the set (the bytes as written) and one of the packed file (the
// source's bytes). The two streams are hashed beside the run, which keeps
// reading, scrambling and writing meanwhile: together on one thread (over
// the payload the two run in step, and the SHA extensions hash two streams
// together much faster than one after the other), and when the run would
// otherwise wait for the hashing, one of them on the run's own thread.
//
// The run hands over byte ranges it keeps unchanged until the ticket that
// came back is done; waitFor() tells it when a buffer may be used again.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/Digest.h"

namespace farrowdeck {

using Digest = std::array<std::uint8_t, digest::Length>;

// Two streams of bytes, each hashed in order. A thread of its own takes
// the next bytes of both streams at once whenever it can and hashes them
// together; a caller that waits lends a hand with one stream. A stream's
// digest is taken whenever its end is queued.
class HashWorker {
public:
    static constexpr int StreamCount = 2;

    HashWorker();
    ~HashWorker();
    HashWorker(const HashWorker&) = delete;
    HashWorker& operator=(const HashWorker&) = delete;

    // Queues `count0` bytes of stream 0 and `count1` of stream 1 (either
    // may be none); they must stay as they are until waitFor(ticket).
    std::uint64_t add(const std::uint8_t* bytes0, std::size_t count0, const std::uint8_t* bytes1,
                      std::size_t count1);
    // Queues the end of a message of `stream`: its digest is appended to
    // digests(stream).
    std::uint64_t endMessage(int stream);
    // Waits until everything up to `ticket` is hashed, hashing a stream
    // meanwhile where the worker leaves one.
    void waitFor(std::uint64_t ticket);
    // Waits for everything queued; then the stream's digests are complete.
    const std::vector<Digest>& digests(int stream);

private:
    struct Piece {
        const std::uint8_t* bytes = nullptr;
        std::size_t count = 0;
        bool end = false;  // the end of a message
        bool empty() const { return count == 0 && !end; }
    };
    struct Job {
        Piece pieces[StreamCount];
    };

    std::uint64_t queue(const Job& job);
    // With the lock held: whether `stream` has a piece to hash that no one
    // is hashing; takes it (moves its cursor past empty pieces first).
    bool take(int stream, Piece* piece);
    // With the lock held: the taken piece of `stream` is done.
    void finished(int stream, const Piece& piece, const Digest& digest);
    // Hashes a taken piece of `stream` alone; returns its digest if it ends
    // a message.
    Digest hash(int stream, const Piece& piece);
    bool passed(std::uint64_t ticket) const { return m_next[0] >= ticket && m_next[1] >= ticket; }
    void work();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;     // job i is m_jobs[i - m_first]
    std::uint64_t m_first = 0;  // the oldest job still held
    std::uint64_t m_queued = 0;
    std::uint64_t m_next[StreamCount] = {};  // each stream's next job; those before are hashed
    bool m_busy[StreamCount] = {};           // a thread hashes the stream's piece at m_next
    bool m_closing = false;
    digest::Hasher* m_hashers[StreamCount] = {};
    std::vector<Digest> m_digests[StreamCount];
    std::thread m_thread;
};

// What the run needs while it writes a set with its checksum file: a ring of
// blocks that stay put until hashed, the source's digest from the bytes
// read and each set file's from the bytes written.
class PackHashing {
public:
    static constexpr int BlockCount = 8;

    // `blockSize` bytes per block; `scrambled`: the bytes written differ
    // from the bytes read, so each block has two buffers.
    PackHashing(std::size_t blockSize, bool scrambled);

    struct Block {
        std::uint8_t* read = nullptr;     // the source's bytes go here
        std::uint8_t* written = nullptr;  // the bytes for the set file (== read when not scrambled)
    };

    // Where the packed file's bytes come from.
    enum class SourceFeed {
        Block,   // each block's `read` bytes, as many as submit() is told
        Tapped,  // addSourceBytes(), into a buffer of each block's own
        None,    // nowhere: its digest is not wanted
    };
    // Before the first block; Block until then.
    void feedSource(SourceFeed feed);

    // The next block, once the hashing of its last use is done.
    Block nextBlock();
    // With SourceFeed::Tapped: the packed file's next bytes, which go with
    // the block from nextBlock(); they are copied. At most a block's worth
    // before it is submitted.
    void addSourceBytes(const std::uint8_t* bytes, std::size_t count);
    // Queues the block from nextBlock() with `count` bytes for hashing.
    void submit(const Block& block, std::size_t count);
    // Queues bytes of the current set file that the run wrote from
    // elsewhere (the stub, the header); they are copied.
    void addFileBytes(const std::uint8_t* bytes, std::size_t count);
    // The current set file is complete.
    void endFile();
    // From now on the set files' bytes are not hashed here (file 0 of a set
    // for Windows changes after it is written; its digest is taken from
    // the finished file); `on` again from the next file.
    void hashFiles(bool on) { m_hashFiles = on; }
    // Waits for all hashing; the text of the checksum file. `firstFile`,
    // when given, is file 0's digest, whose bytes were not hashed here.
    std::string checksumText(const std::vector<std::string>& fileNames, const std::string& packedName,
                             const Digest* firstFile = nullptr);

private:
    // The worker's streams.
    static constexpr int Files = 0;
    static constexpr int Source = 1;

    struct Slot {
        std::vector<std::uint8_t> read;
        std::vector<std::uint8_t> written;
        std::uint64_t ticket = 0;
    };

    bool m_scrambled;
    bool m_hashFiles = true;
    SourceFeed m_feed = SourceFeed::Block;
    std::size_t m_sourceFill = 0;  // bytes of the next block's `read` from addSourceBytes()
    Slot m_slots[BlockCount];
    int m_next = 0;
    std::deque<std::vector<std::uint8_t>> m_copies;  // kept until hashed
    HashWorker m_hashing;
};

// The checksum file's text for digests of the set's files, in order, and of
// the packed file; throws PackError for a name that cannot be written.
std::string checksumFileText(const std::vector<std::string>& fileNames, const std::vector<Digest>& fileDigests,
                             const std::string& packedName, const Digest& packedDigest);

}  // namespace farrowdeck
