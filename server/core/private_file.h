#pragma once
// Files that only the server's user may read (keys, mail carrying codes), written whole: a
// reader sees the old file or the new one, never a part.

#include <filesystem>
#include <string_view>

void writePrivateFile(const std::filesystem::path& file, std::string_view content);
