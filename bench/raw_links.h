// Bare Modbus links for the benchmark's baselines: the same request frame and
// answer as through lum_io, with nothing but the system calls in between.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// One open bare link. exchange() sends the 8-byte request and waits for the
// 7-byte answer; false on any failure.
class RawLink {
public:
    static RawLink tcp(std::uint16_t port);
    static RawLink udp(std::uint16_t port);
    static RawLink serial(const std::string& path);

    RawLink(RawLink&& other) noexcept;
    RawLink& operator=(RawLink&&) = delete;
    RawLink(const RawLink&) = delete;
    RawLink& operator=(const RawLink&) = delete;
    ~RawLink();

    bool ok() const { return fd_ >= 0; }
    bool exchange();

private:
    explicit RawLink(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace bench
