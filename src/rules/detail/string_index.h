// Identifiers interned to dense indices, each hashed once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace zuvenk::detail {

// A fast hash for short identifiers: eight bytes at a time through a
// multiply-xorshift mix.
inline std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 32;
    x *= 0xd6e8feb86659fd93ull;
    x ^= x >> 32;
    x *= 0xd6e8feb86659fd93ull;
    x ^= x >> 32;
    return x;
}

inline std::uint64_t hash_identifier(std::string_view s) {
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ s.size();
    const char* p = s.data();
    std::size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = mix64(h ^ word);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    return mix64(h ^ tail ^ (static_cast<std::uint64_t>(n) << 59));
}

// Open-addressing table from identifier to index 0, 1, 2, ... in order of
// first insertion. It keeps views: the strings must outlive the table.
class StringIndex {
public:
    static constexpr std::uint32_t npos = UINT32_MAX;

    explicit StringIndex(std::size_t expected = 16) { rehash(expected); }

    std::uint32_t find(std::string_view key) const {
        const std::uint64_t h = hash_identifier(key);
        for (std::size_t slot = h & mask_;; slot = (slot + 1) & mask_) {
            const Slot& s = slots_[slot];
            if (s.index == npos) return npos;
            if (s.tag == tag_of(h) && keys_[s.index] == key) return s.index;
        }
    }

    // The index of `key`, which is added with the next index if absent.
    std::uint32_t insert(std::string_view key) {
        if (2 * (keys_.size() + 1) > slots_.size()) rehash(keys_.size() + 1);
        const std::uint64_t h = hash_identifier(key);
        for (std::size_t slot = h & mask_;; slot = (slot + 1) & mask_) {
            Slot& s = slots_[slot];
            if (s.index == npos) {
                s = Slot{tag_of(h), static_cast<std::uint32_t>(keys_.size())};
                keys_.push_back(key);
                return s.index;
            }
            if (s.tag == tag_of(h) && keys_[s.index] == key) return s.index;
        }
    }

    std::size_t size() const { return keys_.size(); }
    std::string_view key(std::uint32_t index) const { return keys_[index]; }

private:
    struct Slot {
        std::uint32_t tag;
        std::uint32_t index;
    };
    static std::uint32_t tag_of(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }

    // Keeps the load factor at most one half.
    void rehash(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < 2 * count) capacity *= 2;
        if (capacity <= slots_.size()) return;
        slots_.assign(capacity, Slot{0, npos});
        mask_ = capacity - 1;
        for (std::uint32_t i = 0; i < keys_.size(); ++i) {
            const std::uint64_t h = hash_identifier(keys_[i]);
            std::size_t slot = h & mask_;
            while (slots_[slot].index != npos) slot = (slot + 1) & mask_;
            slots_[slot] = Slot{tag_of(h), i};
        }
    }

    std::vector<Slot> slots_;
    std::vector<std::string_view> keys_;
    std::size_t mask_ = 0;
};

}  // namespace zuvenk::detail
