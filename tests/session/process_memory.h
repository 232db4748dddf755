#pragma once
// Counts copies of secrets in this process's own writable memory, for tests that check what a
// lock leaves behind.
//
// The test must not find its own copies of what it looks for, so each needle is kept XOR-masked
// with a random mask of its own: neither the masked bytes nor the mask match the secret. Only for
// the scan are the needles unmasked, into a private mapping that the scan skips (together with
// its read buffer) and that is wiped and unmapped before the counts are returned.
//
//   MaskedNeedles needles;
//   key.read([&](auto bytes) { needles.add("vault key", bytes); });
//   const auto counts = countInWritableMemory(needles);   // counts[i] for needles.at(i)

#include <cstddef>
#include <span>
#include <string>
#include <vector>

class MaskedNeedles {
public:
    struct Needle {
        std::string name;
        std::vector<unsigned char> masked;
        std::vector<unsigned char> mask;
    };

    void add(std::string name, std::span<const unsigned char> secret);
    // The UTF-8 and the UTF-16 (little-endian, as QString holds it) forms of a Latin-1 text given
    // as bytes, under "name (UTF-8)" and "name (UTF-16)".
    void addText(const std::string& name, std::span<const unsigned char> latin1);

    const std::vector<Needle>& all() const { return m_needles; }
    std::size_t size() const { return m_needles.size(); }

private:
    std::vector<Needle> m_needles;
};

struct MemoryScan {
    std::vector<std::size_t> counts; // one per needle, in order
    std::size_t bytesScanned = 0;
};

// Reads every writable mapping of /proc/self/maps through /proc/self/mem.
MemoryScan countInWritableMemory(const MaskedNeedles& needles);
