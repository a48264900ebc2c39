#pragma once
#include <string>
#include <string_view>

// Replaces the file at `path` with `bytes` so that a crash or a full disk at any
// moment leaves either the old file whole or the new one whole: the bytes go to a
// temporary file in the same folder, are flushed to the disk, and the temporary
// file is renamed over the old one. Throws UserError with the file-creation
// message when any step fails; the temporary file is removed then.
void WriteFileAtomically(const std::string& path, std::string_view bytes);
