// What a core operation asks the window to show. The core never shows anything itself: it returns
// these, and the application object turns them into the status line and message boxes.
#pragma once

#include <optional>
#include <string>

namespace torvane {

// The status line's tones; Unchanged sets the text and leaves the background as it was.
enum class Tone { Unchanged, Success, Notice, Error };

struct StatusUpdate {
    std::string text;
    Tone tone = Tone::Unchanged;
    friend bool operator==(const StatusUpdate&, const StatusUpdate&) = default;
};

// A failure inside a command: one message text, shown after the command's prefix.
class CommandError : public std::exception {
  public:
    explicit CommandError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }

  private:
    std::string message_;
};

}  // namespace torvane
