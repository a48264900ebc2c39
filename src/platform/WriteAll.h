#pragma once
#include <string_view>

// Writes all of `bytes` to the file descriptor, however many writes it takes;
// 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes);
