// The wiping free: a freed or moved block leaves nothing the process can still read, whether it
// was wiped (a heap block) or went back to the kernel (a block glibc mapped on its own). Memory is
// read through /proc/self/mem, which answers for pages that are gone instead of faulting on them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

constexpr unsigned char kFill = 0xA5;
constexpr std::size_t kSmall = 512;
// Above the highest threshold glibc raises its mmap threshold to (32 MiB), so always mapped.
constexpr std::size_t kLarge = 40 * 1024 * 1024;
// glibc's bins write their links into the first words of a freed heap block.
constexpr std::size_t kAllocatorWords = 4 * sizeof(void*);

struct Leftover {
    bool readable = false;  // some page of the range can still be read
    bool holdsFill = false; // and some byte of it still holds what the block held
};

Leftover leftoverIn(std::uintptr_t begin, std::uintptr_t end) {
    constexpr std::size_t kPage = 4096;
    std::array<unsigned char, kPage> page{};
    Leftover left;
    const int memory = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    for (std::uintptr_t at = begin; at < end;) {
        const std::size_t length = std::min<std::uintptr_t>(kPage - at % kPage, end - at);
        const ssize_t got = pread(memory, page.data(), length, static_cast<off_t>(at));
        if (got > 0) {
            left.readable = true;
            left.holdsFill = left.holdsFill || std::count(page.begin(), page.begin() + got, kFill) > 0;
        }
        at += length;
    }
    close(memory);
    return left;
}

// A block of size filled with kFill, which the compiler cannot prove unused.
void* filledBlock(std::size_t size) {
    void* block = std::malloc(size);
    std::memset(block, kFill, size);
    asm volatile("" : : "r"(block) : "memory");
    return block;
}

TEST(WipedHeapTest, AFreedBlockIsWipedOrUnmapped) {
    struct Case {
        const char* name;
        std::size_t size;
        bool readableAfter; // wiped and kept by the allocator, or unmapped
    };
    for (const Case& c : {Case{"small heap block", kSmall, true}, Case{"large mapped block", kLarge, false}}) {
        void* block = filledBlock(c.size);
        const auto begin = reinterpret_cast<std::uintptr_t>(block);
        std::free(block);
        const Leftover left = leftoverIn(begin + kAllocatorWords, begin + c.size);
        EXPECT_EQ(left.readable, c.readableAfter) << c.name;
        EXPECT_FALSE(left.holdsFill) << c.name;
    }
}

TEST(WipedHeapTest, ReallocKeepsContentsAndLeavesNoOldCopy) {
    struct Case {
        const char* name;
        std::size_t from;
        std::size_t to;
    };
    for (const Case& c :
         {Case{"heap block grown", kSmall, 64 * 1024}, Case{"heap block shrunk", 64 * 1024, kSmall},
          Case{"heap block grown into a mapping", kSmall, kLarge}, Case{"mapped block grown", kLarge, 2 * kLarge},
          Case{"mapped block shrunk", kLarge, 1024 * 1024}}) {
        void* block = filledBlock(c.from);
        const auto old = reinterpret_cast<std::uintptr_t>(block);
        auto* moved = static_cast<unsigned char*>(std::realloc(block, c.to));
        ASSERT_NE(moved, nullptr) << c.name;
        const std::size_t kept = std::min(c.from, c.to);
        EXPECT_TRUE(std::all_of(moved, moved + kept, [](unsigned char byte) { return byte == kFill; })) << c.name;

        // What of the old block lies outside the new one must hold nothing readable.
        const auto now = reinterpret_cast<std::uintptr_t>(moved);
        const Leftover left = now == old ? leftoverIn(old + malloc_usable_size(moved), old + c.from)
                                         : leftoverIn(old + kAllocatorWords, old + c.from);
        EXPECT_FALSE(left.holdsFill) << c.name;
        std::free(moved);
    }
}

} // namespace
