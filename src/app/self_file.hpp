#pragma once
// The running executable's file and its replacement: calls that differ by operating system.
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/result.hpp"

namespace spa::app {

// The path of the running executable.
Result<std::filesystem::path> ExecutablePath();

// Puts `staged` (a file already written beside `target`) in place of `target`: moves the
// old file aside, moves the staged one in with mode 0755, then removes the old one. If a step
// fails the old file is put back and the staged file removed; the target is never left
// missing. The running process keeps its image: the new file takes effect at the next start.
// `fail_at` (tests) makes the named step fail: "aside", "in".
Result<void> ReplaceFile(const std::filesystem::path& target, const std::filesystem::path& staged,
                         const std::function<bool(std::string_view step)>& fail_at = {});

}  // namespace spa::app
