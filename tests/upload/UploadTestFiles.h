#pragma once
#include <fstream>
#include <string>

#include "support/TempHome.h"

// Files for the upload tests, in fresh folders under the temporary HOME.

// Bytes that a careless body would mangle: NUL, CR LF, a line that looks like a
// delimiter, and every byte value.
inline std::string AwkwardBytes()
{
    std::string bytes = std::string("\xff\xd8\xff\xe0", 4) + std::string("\0\r\n--\r\n\r\n", 9);
    for (int value = 0; value < 256; ++value)
        bytes += static_cast<char>(value);
    return bytes + "\r\n--end";
}

inline std::string WriteTestFile(const std::string& name, const std::string& bytes)
{
    const std::string path = TheTempHome().NewFolder("pictures") + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
