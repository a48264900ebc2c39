#include "ImageId.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <sys/random.h>

#include "platform/UserError.h"

namespace {

constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The largest multiple of the alphabet's size that fits in a byte: bytes at or
// above it are thrown away, so that every character keeps the same chance.
constexpr unsigned AcceptBelow = 256 / Alphabet.size() * Alphabet.size();

void FillRandom(std::uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t got = getrandom(bytes, count, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw UserError("The system's random source cannot be read");
        }
        bytes += got;
        count -= static_cast<std::size_t>(got);
    }
}

bool IsAsciiAlphanumeric(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

} // namespace

std::string NewImageId()
{
    std::string id;
    std::array<std::uint8_t, 16> pool{};
    while (id.size() < ImageIdLength) {
        FillRandom(pool.data(), pool.size());
        for (const std::uint8_t byte : pool) {
            if (byte < AcceptBelow && id.size() < ImageIdLength)
                id += Alphabet[byte % Alphabet.size()];
        }
    }
    return id;
}

bool IsImageId(std::string_view text)
{
    if (text.size() != ImageIdLength)
        return false;
    for (const char c : text) {
        if (!IsAsciiAlphanumeric(c))
            return false;
    }
    return true;
}
