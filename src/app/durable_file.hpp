#pragma once
// Writing a small file so that it survives a power cut: calls that differ by operating system.
#include <expected>
#include <filesystem>
#include <string_view>

namespace spa::app {

// Writes `text` to "<path>.tmp", flushes it to the disk, then renames it over `path` (and, where
// the system allows, flushes the folder so the rename itself is durable). On failure returns
// the file that could not be written: the temporary one or `path`.
std::expected<void, std::filesystem::path> WriteFileDurably(const std::filesystem::path& path, std::string_view text);

}  // namespace spa::app
