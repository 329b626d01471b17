// Identifiers interned to dense indices, each hashed once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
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

// SipHash-1-3 with a 128-bit key over a sequence of 64-bit words: a keyed
// hash whose collisions cannot be found without the key.
class KeyedHash {
public:
    KeyedHash(std::uint64_t k0, std::uint64_t k1)
        : v0_(k0 ^ 0x736f6d6570736575ull), v1_(k1 ^ 0x646f72616e646f6dull), v2_(k0 ^ 0x6c7967656e657261ull),
          v3_(k1 ^ 0x7465646279746573ull) {}

    void add(std::uint64_t word) {
        v3_ ^= word;
        round();
        v0_ ^= word;
    }

    std::uint64_t finish() {
        v2_ ^= 0xff;
        round();
        round();
        round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
    void round() {
        v0_ += v1_;
        v1_ = rotl(v1_, 13);
        v1_ ^= v0_;
        v0_ = rotl(v0_, 32);
        v2_ += v3_;
        v3_ = rotl(v3_, 16);
        v3_ ^= v2_;
        v0_ += v3_;
        v3_ = rotl(v3_, 21);
        v3_ ^= v0_;
        v2_ += v1_;
        v1_ = rotl(v1_, 17);
        v1_ ^= v2_;
        v2_ = rotl(v2_, 32);
    }

    std::uint64_t v0_, v1_, v2_, v3_;
};

// How identifiers are hashed: a fast unkeyed mix, or, once crafted input has
// made the table slow, SipHash with a key drawn for that table. Either hash
// reads the words that tell identifiers apart exactly: the head, the length,
// and the bytes past the sixteenth eight at a time.
struct IdentifierHash {
    bool keyed = false;
    std::uint64_t key[2] = {0, 0};

    std::uint64_t operator()(const std::uint64_t (&head)[2], std::uint64_t length, const char* text) const {
        if (!keyed) {
            // A multiply-xorshift mix of the head, then of the rest eight bytes at a time.
            std::uint64_t hash = mix64(mix64(head[0] ^ (length * 0x9e3779b97f4a7c15ull)) ^ head[1]);
            for (std::size_t i = 16; i < length; i += 8) hash = mix64(hash ^ tail_word(text, length, i));
            return hash;
        }
        KeyedHash hash(key[0], key[1]);
        hash.add(head[0]);
        hash.add(head[1]);
        for (std::size_t i = 16; i < length; i += 8) hash.add(tail_word(text, length, i));
        hash.add(length);
        return hash.finish();
    }

private:
    static std::uint64_t tail_word(const char* text, std::size_t length, std::size_t i) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + i, length - i < 8 ? length - i : 8);
        return word;
    }
};

// An identifier's head, length and hash: two identifiers of up to sixteen
// bytes are equal exactly when their heads and lengths are.
struct HashedIdentifier {
    std::uint64_t words[2] = {0, 0};
    std::uint64_t length = 0;
    std::uint64_t hash = 0;
    const char* text = nullptr;

    HashedIdentifier() = default;
    HashedIdentifier(std::string_view s, const IdentifierHash& hash_of) : length(s.size()), text(s.data()) {
        load_head(s.data(), s.size(), words[0], words[1]);
        hash = hash_of(words, length, text);
    }
};

// Open-addressing table from identifier to index 0, 1, 2, ... in order of
// first insertion. Slots hold a tag of the hash and the index; the heads of
// the identifiers lie in insertion order beside them, so that a lookup reads
// two small arrays. It keeps pointers to the text of identifiers longer than
// sixteen bytes: the strings must outlive the table.
//
// Identifiers crafted so that the fast hash collides would make every insert
// walk a long run of slots (time growing with the square of their number).
// The table counts the slots its inserts visit; when they exceed a few per
// insert, far above what any ordinary input needs at a load of at most one
// half, it draws a random key and hashes every identifier again with the
// keyed hash. Indices follow insertion order, so results never depend on the
// hash.
class StringIndex {
public:
    static constexpr std::uint32_t npos = UINT32_MAX;

    explicit StringIndex(std::size_t expected = 16) {
        grow(expected);
        keys_.reserve(expected);
    }

    std::uint32_t find(std::string_view key) const { return find(HashedIdentifier(key, hash_)); }

    std::uint32_t find(const HashedIdentifier& key) const {
        const auto tag = tag_of(key.hash);
        for (std::size_t slot = key.hash & mask_;; slot = (slot + 1) & mask_) {
            const Slot& s = slots_[slot];
            if (s.index == npos) return npos;
            if (s.tag == tag && same(keys_[s.index], key)) return s.index;
        }
    }

    // The index of `key`, which is added with the next index if absent.
    std::uint32_t insert(std::string_view key) {
        const std::uint32_t index = insert(HashedIdentifier(key, hash_));
        if (crowded()) harden();
        return index;
    }

    // Interns `count` identifiers, `id_of(i)` the i-th, and passes each index
    // to `take(i, index)`. Identifiers are hashed a block ahead and their
    // slots, then their heads, prefetched, so that cache misses overlap.
    // The block size, measured on 300,000 voters and 3,000,000 list entries:
    // 1 (no prefetch) 0.188 s, 8 0.112 s, 16 0.094 s, 32 0.096 s, 64 0.099 s,
    // 128 0.102 s; on 20,000 voters every size from 8 up is the same.
    template <class IdOf, class Take>
    void insert_all(std::size_t count, IdOf id_of, Take take) {
        constexpr std::size_t kBlock = 32;
        HashedIdentifier block[kBlock];
        for (std::size_t start = 0; start < count; start += kBlock) {
            const std::size_t n = std::min(kBlock, count - start);
            if (2 * (keys_.size() + n) > slots_.size()) grow(keys_.size() + n);
            for (std::size_t i = 0; i < n; ++i) {
                block[i] = HashedIdentifier(id_of(start + i), hash_);
                __builtin_prefetch(&slots_[block[i].hash & mask_]);
            }
            for (std::size_t i = 0; i < n; ++i) {
                const Slot& s = slots_[block[i].hash & mask_];
                if (s.index != npos) __builtin_prefetch(&keys_[s.index]);
            }
            for (std::size_t i = 0; i < n; ++i) take(start + i, insert(block[i]));
            if (crowded()) harden();
        }
    }

    std::size_t size() const { return keys_.size(); }
    // Whether crafted collisions made the table switch to the keyed hash.
    bool keyed() const { return hash_.keyed; }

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

    std::uint32_t insert(const HashedIdentifier& key) {
        if (2 * (keys_.size() + 1) > slots_.size()) grow(keys_.size() + 1);
        const auto tag = tag_of(key.hash);
        ++inserts_;
        for (std::size_t slot = key.hash & mask_;; slot = (slot + 1) & mask_, ++probes_) {
            Slot& s = slots_[slot];
            if (s.index == npos) {
                s = Slot{tag, static_cast<std::uint32_t>(keys_.size())};
                keys_.push_back(Key{{key.words[0], key.words[1]}, key.text, key.length, key.hash});
                return s.index;
            }
            if (s.tag == tag && same(keys_[s.index], key)) return s.index;
        }
    }

    // At a load of at most one half, an insert visits 2.5 slots on average
    // with a fair hash; crafted collisions make it visit hundreds.
    bool crowded() const { return !hash_.keyed && probes_ > 3 * inserts_ + 4096; }

    // Hashes every identifier again with a freshly drawn key.
    void harden() {
        hash_.keyed = true;
        hash_.key[0] = random_word();
        hash_.key[1] = random_word();
        for (Key& key : keys_) key.hash = hash_(key.words, key.length, key.text);
        std::fill(slots_.begin(), slots_.end(), Slot{0, npos});
        place_all();
    }

    static std::uint64_t random_word() {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }

    // Keeps the load factor at most one half.
    void grow(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < 2 * count) capacity *= 2;
        if (capacity <= slots_.size()) return;
        slots_.assign(capacity, Slot{0, npos});
        mask_ = capacity - 1;
        place_all();
    }

    // Places every key in the empty slots.
    void place_all() {
        for (std::uint32_t i = 0; i < keys_.size(); ++i) {
            ++inserts_;
            std::size_t slot = keys_[i].hash & mask_;
            for (; slots_[slot].index != npos; slot = (slot + 1) & mask_) ++probes_;
            slots_[slot] = Slot{tag_of(keys_[i].hash), i};
        }
    }

    std::vector<Slot> slots_;
    std::vector<Key> keys_;
    std::size_t mask_ = 0;
    IdentifierHash hash_;
    std::uint64_t inserts_ = 0;  // slots sought, counted for crowded()
    std::uint64_t probes_ = 0;   // slots passed over on the way
};

}  // namespace zuvenk::detail
