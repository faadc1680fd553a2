// The stub's allocator. The C library's general-purpose one costs about
// 6.5 KB of the stub's 64 KB, and the stub allocates a dozen blocks in all
// (read buffers of megabytes, digest states, the checksum file), each for
// the whole run. So every block is pages of its own from the kernel:
// thread-safe, zeroed, and returned whole.

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>

namespace {

// Keeps the block's mapped length in front of it; 16 bytes keep the
// alignment malloc promises.
constexpr size_t HeaderSize = 16;
constexpr size_t PageSize = 4096;

size_t mappedLength(void* pointer)
{
    return *reinterpret_cast<size_t*>(static_cast<char*>(pointer) - HeaderSize);
}

}  // namespace

extern "C" {

void* malloc(size_t size)
{
    if (size > SIZE_MAX - HeaderSize - PageSize)
        return nullptr;
    const size_t length = (size + HeaderSize + PageSize - 1) & ~(PageSize - 1);
    void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    *static_cast<size_t*>(block) = length;
    return static_cast<char*>(block) + HeaderSize;
}

void free(void* pointer)
{
    if (pointer)
        munmap(static_cast<char*>(pointer) - HeaderSize, mappedLength(pointer));
}

void* calloc(size_t count, size_t size)
{
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total))
        return nullptr;
    return malloc(total);  // fresh pages are zero
}

void* realloc(void* pointer, size_t size)
{
    void* moved = malloc(size);
    if (moved && pointer) {
        const size_t old = mappedLength(pointer) - HeaderSize;
        memcpy(moved, pointer, old < size ? old : size);
        free(pointer);
    }
    return moved;
}

}  // extern "C"
