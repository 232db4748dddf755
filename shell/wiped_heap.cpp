// Every block this process frees is wiped first, so that what an open vault held (decrypted
// entries, typed texts, the JSON made of them) is not left in freed memory once the vault locks.
// Libraries copy secrets into buffers the app never sees (a parser's token buffer, a text that
// grows and moves), so wiping at each place the app handles a secret cannot reach them all.
//
// glibc's allocator stays in charge: free and realloc are wrapped through the entry points glibc
// exports for it, and the program's own definitions take the place of glibc's for every library
// the process loads. Sanitizer builds bring an allocator of their own and leave this out.

#include <cstddef>
#include <cstring>
#include <malloc.h>
#include <strings.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FV_SANITIZER_ALLOCATOR
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FV_SANITIZER_ALLOCATOR
#endif

#ifndef FV_SANITIZER_ALLOCATOR

extern "C" {

void __libc_free(void* block);
void* __libc_malloc(std::size_t size);
void* __libc_realloc(void* block, std::size_t size);

} // extern "C"

namespace {

// Whether the block is one glibc mapped on its own (a request above its mmap threshold). Such a
// block goes back to the kernel whole: free unmaps it, so the process can no longer read it and
// the kernel clears its pages before any other use, and realloc remaps it, leaving no copy
// behind. It needs no wipe. glibc marks it in the size word just before the block (IS_MMAPPED);
// its size alone would not tell, since glibc raises its threshold as large blocks are freed.
bool goesBackToKernel(const void* block) {
    constexpr std::size_t kIsMapped = 0x2;
    std::size_t sizeWord = 0;
    std::memcpy(&sizeWord, static_cast<const unsigned char*>(block) - sizeof sizeWord, sizeof sizeWord);
    return (sizeWord & kIsMapped) != 0;
}

} // namespace

extern "C" {

void free(void* block) noexcept {
    if (block && !goesBackToKernel(block)) explicit_bzero(block, malloc_usable_size(block));
    __libc_free(block);
}

// glibc would release a heap block it moves without passing through free above, so such a block
// is copied here and the old one freed through it. A block shrunk by less than half stays.
void* realloc(void* block, std::size_t size) noexcept {
    if (!block) return __libc_malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    if (goesBackToKernel(block)) return __libc_realloc(block, size);
    const std::size_t usable = malloc_usable_size(block);
    if (size <= usable && size >= usable / 2) return block;
    void* moved = __libc_malloc(size);
    if (!moved) return nullptr;
    std::memcpy(moved, block, size < usable ? size : usable);
    free(block);
    return moved;
}

} // extern "C"

#endif
