#pragma once
// Byte buffers of the tag code: what the tag classes parse from and render to.

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace tsm {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// A buffer for reading into: its bytes are not zeroed first, since the read overwrites them.
class ReadBuffer {
public:
    explicit ReadBuffer(std::size_t size)
        : m_data(std::make_unique_for_overwrite<std::uint8_t[]>(size)), m_size(size) {}
    std::span<std::uint8_t> span() { return {m_data.get(), m_size}; }
    ByteView view() const { return {m_data.get(), m_size}; }
    // Fewer bytes were read than there is room for.
    void shrink(std::size_t size) { m_size = size < m_size ? size : m_size; }
    std::size_t size() const { return m_size; }

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_size;
};

// Bytes that may lie in a buffer shared with others (a read of the file, a rendered tag), which
// they keep alive; never changed. Made from Bytes of their own, they own those.
class SharedBytes {
public:
    SharedBytes() = default;
    // Implicit: Bytes of their own are SharedBytes too.
    SharedBytes(Bytes bytes) {
        auto owned = std::make_shared<const Bytes>(std::move(bytes));
        m_view = *owned;
        m_ownerSize = owned->size();
        m_owner = std::move(owned);
    }
    // `view` lies in what `owner` holds, `ownerSize` bytes in all.
    SharedBytes(std::shared_ptr<const void> owner, std::size_t ownerSize, ByteView view)
        : m_owner(std::move(owner)), m_view(view), m_ownerSize(ownerSize) {}

    ByteView view() const { return m_view; }
    const std::uint8_t* data() const { return m_view.data(); }
    std::size_t size() const { return m_view.size(); }
    bool empty() const { return m_view.empty(); }
    auto begin() const { return m_view.begin(); }
    auto end() const { return m_view.end(); }
    std::uint8_t operator[](std::size_t i) const { return m_view[i]; }
    // The memory they keep alive: the whole of the buffer they lie in.
    std::size_t ownerSize() const { return m_ownerSize; }
    // `n` of them from `from` on, in the same buffer.
    SharedBytes part(std::size_t from, std::size_t n) const {
        return {m_owner, m_ownerSize, m_view.subspan(from, n)};
    }

private:
    std::shared_ptr<const void> m_owner;
    ByteView m_view;
    std::size_t m_ownerSize = 0;
};

inline Bytes toBytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

inline ByteView asBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

inline void append(Bytes& to, ByteView from) {
    to.insert(to.end(), from.begin(), from.end());
}
inline void append(Bytes& to, std::string_view from) {
    append(to, asBytes(from));
}

// Whether two views hold the same bytes: views of the very same bytes (a picture handed back from
// the read it came from) without a look at them.
inline bool sameBytes(ByteView a, ByteView b) {
    return a.size() == b.size() &&
           (a.data() == b.data() || a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

inline bool startsWith(ByteView bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::string_view(reinterpret_cast<const char*>(bytes.data()), prefix.size()) == prefix;
}

// Big-endian 32-bit number, the plain form of ID3v2.3 frame sizes and MPEG headers.
inline std::uint32_t readBigEndian32(ByteView b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
}

inline void appendBigEndian32(Bytes& to, std::uint32_t n) {
    to.push_back(static_cast<std::uint8_t>(n >> 24));
    to.push_back(static_cast<std::uint8_t>(n >> 16));
    to.push_back(static_cast<std::uint8_t>(n >> 8));
    to.push_back(static_cast<std::uint8_t>(n));
}

}  // namespace tsm
