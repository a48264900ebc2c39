/*
 * Reads and writes whole files in binary mode, so bytes pass through unchanged. Each function
 * throws runtime_error naming the path when its stream fails.
 */
#pragma once
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

// Whole files as bytes, for setting up and checking files in tests.

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("test cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The check comes after the write, so a failed open and a failed write both throw. The file is
    // truncated before anything is written.
    if (!out)
        throw std::runtime_error("test cannot write " + path);
}
