#pragma once

#include <string_view>

namespace quenvale {

// The answers to --help and --version, whole.
extern const std::string_view usageText;
extern const std::string_view versionText;

}  // namespace quenvale
