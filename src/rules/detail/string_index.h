// Identifiers interned to dense indices, each hashed once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace zuvenk::detail {

inline std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 32;
    x *= 0xd6e8feb86659fd93ull;
    x ^= x >> 32;
    x *= 0xd6e8feb86659fd93ull;
    x ^= x >> 32;
    return x;
}

// Two words that, with the length, tell identifiers of up to sixteen bytes
// apart exactly: overlapping fixed-size loads that together cover every byte
// (for longer identifiers, their first sixteen bytes).
inline void load_head(const char* p, std::size_t n, std::uint64_t& w0, std::uint64_t& w1) {
    if (n >= 16) {
        std::memcpy(&w0, p, 8);
        std::memcpy(&w1, p + 8, 8);
    } else if (n >= 8) {
        std::memcpy(&w0, p, 8);
        std::memcpy(&w1, p + n - 8, 8);
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        w0 = a | (static_cast<std::uint64_t>(b) << 32);
        w1 = 0;
    } else {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
        w0 = n == 0 ? 0 : byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
        w1 = 0;
    }
}

// An identifier's head, length and hash: two identifiers of up to sixteen
// bytes are equal exactly when their heads and lengths are.
struct HashedIdentifier {
    std::uint64_t words[2] = {0, 0};
    std::uint64_t length = 0;
    std::uint64_t hash = 0;
    const char* text = nullptr;

    HashedIdentifier() = default;
    explicit HashedIdentifier(std::string_view s) : length(s.size()), text(s.data()) {
        load_head(s.data(), s.size(), words[0], words[1]);
        // A multiply-xorshift mix of the head, then of the rest eight bytes at a time.
        hash = mix64(mix64(words[0] ^ (length * 0x9e3779b97f4a7c15ull)) ^ words[1]);
        for (std::size_t i = 16; i < s.size(); i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, s.data() + i, s.size() - i < 8 ? s.size() - i : 8);
            hash = mix64(hash ^ word);
        }
    }
};

// Open-addressing table from identifier to index 0, 1, 2, ... in order of
// first insertion. Slots hold a tag of the hash and the index; the heads of
// the identifiers lie in insertion order beside them, so that a lookup reads
// two small arrays. It keeps pointers to the text of identifiers longer than
// sixteen bytes: the strings must outlive the table.
class StringIndex {
public:
    static constexpr std::uint32_t npos = UINT32_MAX;

    explicit StringIndex(std::size_t expected = 16) {
        grow(expected);
        keys_.reserve(expected);
    }

    std::uint32_t find(std::string_view key) const { return find(HashedIdentifier(key)); }

    std::uint32_t find(const HashedIdentifier& key) const {
        const auto tag = tag_of(key.hash);
        for (std::size_t slot = key.hash & mask_;; slot = (slot + 1) & mask_) {
            const Slot& s = slots_[slot];
            if (s.index == npos) return npos;
            if (s.tag == tag && same(keys_[s.index], key)) return s.index;
        }
    }

    // The index of `key`, which is added with the next index if absent.
    std::uint32_t insert(std::string_view key) { return insert(HashedIdentifier(key)); }

    std::uint32_t insert(const HashedIdentifier& key) {
        if (2 * (keys_.size() + 1) > slots_.size()) grow(keys_.size() + 1);
        const auto tag = tag_of(key.hash);
        for (std::size_t slot = key.hash & mask_;; slot = (slot + 1) & mask_) {
            Slot& s = slots_[slot];
            if (s.index == npos) {
                s = Slot{tag, static_cast<std::uint32_t>(keys_.size())};
                keys_.push_back(Key{{key.words[0], key.words[1]}, key.text, key.length, key.hash});
                return s.index;
            }
            if (s.tag == tag && same(keys_[s.index], key)) return s.index;
        }
    }

    // Interns `count` identifiers, `id_of(i)` the i-th, and passes each index
    // to `take(i, index)`. Identifiers are hashed a block ahead and their
    // slots, then their heads, prefetched, so that cache misses overlap.
    template <class IdOf, class Take>
    void insert_all(std::size_t count, IdOf id_of, Take take) {
        constexpr std::size_t kBlock = 32;
        HashedIdentifier block[kBlock];
        for (std::size_t start = 0; start < count; start += kBlock) {
            const std::size_t n = std::min(kBlock, count - start);
            if (2 * (keys_.size() + n) > slots_.size()) grow(keys_.size() + n);
            for (std::size_t i = 0; i < n; ++i) {
                block[i] = HashedIdentifier(id_of(start + i));
                __builtin_prefetch(&slots_[block[i].hash & mask_]);
            }
            for (std::size_t i = 0; i < n; ++i) {
                const Slot& s = slots_[block[i].hash & mask_];
                if (s.index != npos) __builtin_prefetch(&keys_[s.index]);
            }
            for (std::size_t i = 0; i < n; ++i) take(start + i, insert(block[i]));
        }
    }

    std::size_t size() const { return keys_.size(); }

private:
    struct Slot {
        std::uint32_t tag;
        std::uint32_t index;
    };
    struct Key {
        std::uint64_t words[2];
        const char* text;
        std::uint64_t length;
        std::uint64_t hash;
    };
    static std::uint32_t tag_of(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }

    static bool same(const Key& stored, const HashedIdentifier& key) {
        if (stored.words[0] != key.words[0] || stored.words[1] != key.words[1] || stored.length != key.length)
            return false;
        return key.length <= 16 || std::memcmp(stored.text + 16, key.text + 16, key.length - 16) == 0;
    }

    // Keeps the load factor at most one half.
    void grow(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < 2 * count) capacity *= 2;
        if (capacity <= slots_.size()) return;
        slots_.assign(capacity, Slot{0, npos});
        mask_ = capacity - 1;
        for (std::uint32_t i = 0; i < keys_.size(); ++i) {
            std::size_t slot = keys_[i].hash & mask_;
            while (slots_[slot].index != npos) slot = (slot + 1) & mask_;
            slots_[slot] = Slot{tag_of(keys_[i].hash), i};
        }
    }

    std::vector<Slot> slots_;
    std::vector<Key> keys_;
    std::size_t mask_ = 0;
};

}  // namespace zuvenk::detail
