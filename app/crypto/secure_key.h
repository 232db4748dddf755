#pragma once
// A 32-byte key in libsodium guarded memory: locked in RAM, inaccessible except inside a scoped
// read or write, move-only, wiped and freed by its owner (release() or destruction).

#include <cstddef>
#include <span>
#include <utility>

class SecureKey {
public:
    static constexpr std::size_t kSize = 32;

    SecureKey() = default; // holds nothing
    ~SecureKey() { release(); }
    SecureKey(SecureKey&& other) noexcept
        : m_bytes(std::exchange(other.m_bytes, nullptr)) {}
    SecureKey& operator=(SecureKey&& other) noexcept;
    SecureKey(const SecureKey&) = delete;
    SecureKey& operator=(const SecureKey&) = delete;

    // A key of fresh random bytes, written straight into guarded memory.
    static SecureKey random();
    // A key holding a copy of bytes (which must be kSize long); the source is wiped in every case.
    static SecureKey copyAndWipe(std::span<unsigned char> bytes);
    // A new, zeroed key to be filled through write().
    static SecureKey allocate();

    bool isNull() const { return m_bytes == nullptr; }
    explicit operator bool() const { return !isNull(); }
    void release() noexcept;

    // Runs f(std::span<const unsigned char, kSize>) with the memory readable, and locks it again after.
    template <typename F> decltype(auto) read(F&& f) const {
        Access access(*this, false);
        return std::forward<F>(f)(std::span<const unsigned char, kSize>(m_bytes, kSize));
    }
    // Runs f(std::span<unsigned char, kSize>) with the memory writable, and locks it again after.
    template <typename F> decltype(auto) write(F&& f) {
        Access access(*this, true);
        return std::forward<F>(f)(std::span<unsigned char, kSize>(m_bytes, kSize));
    }

    // How many keys are allocated in the whole process (tests check that failures leak none).
    static int liveCount();

private:
    class Access {
    public:
        Access(const SecureKey& key, bool writable);
        ~Access();
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;

    private:
        unsigned char* m_bytes;
    };

    unsigned char* m_bytes = nullptr;
};
