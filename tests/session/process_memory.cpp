#include "process_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sodium.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t kChunk = 4 * 1024 * 1024;

struct Range {
    std::uintptr_t begin;
    std::uintptr_t end;
};

std::vector<Range> writableRanges() {
    std::vector<Range> ranges;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // "begin-end perms offset dev inode path"
        const auto dash = line.find('-');
        const auto space = line.find(' ');
        if (dash == std::string::npos || space == std::string::npos || line.size() < space + 3) continue;
        if (line[space + 2] != 'w') continue;
        ranges.push_back({std::stoull(line.substr(0, dash), nullptr, 16),
                          std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16)});
    }
    return ranges;
}

// Anonymous memory that is wiped and unmapped when it goes away.
class PrivateMapping {
public:
    explicit PrivateMapping(std::size_t size)
        : m_size(size)
        , m_data(static_cast<unsigned char*>(
              mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {
        if (m_data == MAP_FAILED) throw std::runtime_error("mmap failed");
    }
    ~PrivateMapping() {
        sodium_memzero(m_data, m_size);
        munmap(m_data, m_size);
    }
    PrivateMapping(const PrivateMapping&) = delete;
    PrivateMapping& operator=(const PrivateMapping&) = delete;

    unsigned char* data() const { return m_data; }
    // What is left of range once this mapping is cut out of it (the kernel may show it merged with
    // a neighbour of the same protection as one line of the maps).
    std::vector<Range> outside(const Range& range) const {
        const auto begin = reinterpret_cast<std::uintptr_t>(m_data);
        const auto end = begin + m_size;
        if (range.end <= begin || end <= range.begin) return {range};
        std::vector<Range> rest;
        if (range.begin < begin) rest.push_back({range.begin, begin});
        if (end < range.end) rest.push_back({end, range.end});
        return rest;
    }

private:
    std::size_t m_size;
    unsigned char* m_data;
};

std::size_t occurrences(const unsigned char* haystack, std::size_t length, std::span<const unsigned char> needle,
                        std::size_t startsBefore) {
    std::size_t found = 0;
    const unsigned char* at = haystack;
    const unsigned char* end = haystack + length;
    while (at < end) {
        const auto* hit = static_cast<const unsigned char*>(
            memmem(at, static_cast<std::size_t>(end - at), needle.data(), needle.size()));
        if (!hit || static_cast<std::size_t>(hit - haystack) >= startsBefore) break;
        ++found;
        at = hit + 1;
    }
    return found;
}

} // namespace

void MaskedNeedles::add(std::string name, std::span<const unsigned char> secret) {
    Needle needle{std::move(name), std::vector<unsigned char>(secret.size()),
                  std::vector<unsigned char>(secret.size())};
    randombytes_buf(needle.mask.data(), needle.mask.size());
    for (std::size_t i = 0; i < secret.size(); ++i)
        needle.masked[i] = static_cast<unsigned char>(secret[i] ^ needle.mask[i]);
    m_needles.push_back(std::move(needle));
}

void MaskedNeedles::addText(const std::string& name, std::span<const unsigned char> latin1) {
    add(name + " (UTF-8)", latin1);
    // Widened in place one character at a time: the plain text never sits in a buffer of its own.
    Needle wide{name + " (UTF-16)", std::vector<unsigned char>(latin1.size() * 2),
                std::vector<unsigned char>(latin1.size() * 2)};
    randombytes_buf(wide.mask.data(), wide.mask.size());
    for (std::size_t i = 0; i < latin1.size(); ++i) {
        wide.masked[2 * i] = static_cast<unsigned char>(latin1[i] ^ wide.mask[2 * i]);
        wide.masked[2 * i + 1] = wide.mask[2 * i + 1];
    }
    m_needles.push_back(std::move(wide));
}

MemoryScan countInWritableMemory(const MaskedNeedles& needles) {
    std::size_t longest = 1;
    std::size_t total = 0;
    for (const auto& needle : needles.all()) {
        longest = std::max(longest, needle.masked.size());
        total += needle.masked.size();
    }
    const std::vector<Range> ranges = writableRanges();

    // Read buffer first, then the unmasked needles, in the one mapping the scan skips.
    const std::size_t window = kChunk + longest - 1;
    PrivateMapping scratch(window + total);
    std::vector<std::span<const unsigned char>> plain;
    unsigned char* out = scratch.data() + window;
    for (const auto& needle : needles.all()) {
        for (std::size_t i = 0; i < needle.masked.size(); ++i)
            out[i] = static_cast<unsigned char>(needle.masked[i] ^ needle.mask[i]);
        plain.emplace_back(out, needle.masked.size());
        out += needle.masked.size();
    }

    MemoryScan scan;
    scan.counts.assign(needles.size(), 0);
    const int memory = open("/proc/self/mem", O_RDONLY);
    if (memory < 0) throw std::runtime_error("cannot open /proc/self/mem");
    for (const Range& mapped : ranges) {
        for (const Range& range : scratch.outside(mapped)) {
            for (std::uintptr_t at = range.begin; at < range.end; at += kChunk) {
                const std::size_t wanted = std::min<std::uintptr_t>(window, range.end - at);
                const ssize_t got = pread(memory, scratch.data(), wanted, static_cast<off_t>(at));
                if (got <= 0) continue; // a page that cannot be read holds nothing this process could leak
                const auto length = static_cast<std::size_t>(got);
                scan.bytesScanned += std::min(length, kChunk);
                for (std::size_t i = 0; i < plain.size(); ++i)
                    scan.counts[i] += occurrences(scratch.data(), length, plain[i], kChunk);
            }
        }
    }
    close(memory);
    return scan;
}
