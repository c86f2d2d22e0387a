#pragma once

#include <cstddef>
#include <cstdint>

// Memory mapped for one encode and given back whole when it ends. The compressing threads take
// all they need from here: what they took from the allocator would stay behind in the arenas
// the allocator keeps for each thread, megabytes of it, long after the encode.
class PngWorkspace {
public:
    explicit PngWorkspace(std::size_t bytes);
    ~PngWorkspace();
    PngWorkspace(const PngWorkspace&) = delete;
    PngWorkspace& operator=(const PngWorkspace&) = delete;

    std::uint8_t* data() const { return m_data; }
    std::size_t length() const { return m_length; }

    static std::size_t roundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

private:
    std::uint8_t* m_data = nullptr;
    std::size_t m_length = 0;
};
