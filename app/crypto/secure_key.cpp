/*
 * Keeps each key in its own sodium_malloc block, closed to reads and writes except while an Access
 * object lives. allocate() and release() are the places where blocks and the live count change;
 * the other makers fill an allocated key through write().
 */
#include "crypto/secure_key.h"

#include <atomic>
#include <new>
#include <sodium.h>

namespace {
std::atomic<int> g_live{0};
}

SecureKey& SecureKey::operator=(SecureKey&& other) noexcept {
    if (this != &other) {
        release();
        m_bytes = std::exchange(other.m_bytes, nullptr);
    }
    return *this;
}

SecureKey SecureKey::allocate() {
    auto* bytes = static_cast<unsigned char*>(sodium_malloc(kSize));
    if (!bytes) throw std::bad_alloc();
    // sodium_malloc fills new memory with a non-zero pattern, so this is what makes the key zero;
    // it has to happen before access is closed.
    sodium_memzero(bytes, kSize);
    sodium_mlock(bytes, kSize);
    sodium_mprotect_noaccess(bytes);
    ++g_live;
    SecureKey key;
    key.m_bytes = bytes;
    return key;
}

SecureKey SecureKey::random() {
    SecureKey key = allocate();
    key.write([](std::span<unsigned char, kSize> out) { randombytes_buf(out.data(), out.size()); });
    return key;
}

SecureKey SecureKey::copyAndWipe(std::span<unsigned char> bytes) {
    // A destructor does the wiping so that it also happens when the size is wrong or allocation
    // fails.
    struct Wipe {
        std::span<unsigned char> bytes;
        ~Wipe() { sodium_memzero(bytes.data(), bytes.size()); }
    } wipe{bytes};
    if (bytes.size() != kSize) throw std::invalid_argument("secure key size");
    SecureKey key = allocate();
    key.write([&](std::span<unsigned char, kSize> out) { std::copy(bytes.begin(), bytes.end(), out.begin()); });
    return key;
}

void SecureKey::release() noexcept {
    if (!m_bytes) return;
    // munlock writes zeros, which would crash the process on a closed block.
    sodium_mprotect_readwrite(m_bytes);
    sodium_munlock(m_bytes, kSize); // also wipes
    sodium_free(m_bytes);
    m_bytes = nullptr;
    --g_live;
}

int SecureKey::liveCount() {
    return g_live.load();
}

SecureKey::Access::Access(const SecureKey& key, bool writable)
    : m_bytes(key.m_bytes) {
    if (!m_bytes) throw std::logic_error("secure key is empty");
    if (writable)
        sodium_mprotect_readwrite(m_bytes);
    else
        sodium_mprotect_readonly(m_bytes);
}

SecureKey::Access::~Access() {
    // Protection is a state, not a count: if two accesses to one key nest, the inner one's end
    // closes the block for the outer too.
    sodium_mprotect_noaccess(m_bytes);
}
