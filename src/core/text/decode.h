// Strict decoding of the six encodings a statement file may come in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/text/text_buffer.h"

namespace torvane {

// Decodes `bytes` to UTF-8 under one of "utf-8-sig", "utf-8", "shift-jis", "cp932", "euc-jp",
// "iso-2022-jp". Strict over the whole input: nullopt when any byte sequence is invalid in that
// encoding. Under "utf-8-sig" a leading byte-order mark is skipped; under the others it is kept.
std::optional<std::string> decode_strict(std::string_view bytes, std::string_view encoding);

// The same into a TextBuffer, which holds a large text without a spare copy.
std::optional<TextBuffer> decode_strict_buffer(std::string_view bytes, std::string_view encoding);

}  // namespace torvane
