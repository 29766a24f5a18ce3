#pragma once

// What a check of the document refuses, as a value: the message box its
// dialog shows and the control that takes the focus after it. The dialogs
// show it, velk-frame prints it; the checks themselves show nothing.

#include <optional>
#include <string>
#include <utility>

#include "platform/shell.h"

namespace velk {

struct Refusal {
    std::string text;                    // empty: refused without a message
    std::optional<std::string> caption;  // nullopt: the system's caption
    platform::Icon icon = platform::Icon::Information;
    int focus = 0;    // the control (res/control_ids.h) to focus after it; 0: none
    int segment = 0;  // 1..8 when a segment's rule refused, else 0
    // What was refused, in words of our own, when there is no message.
    std::string silentReason;

    bool Silent() const { return text.empty(); }
    platform::MessageSpec Message() const { return {text, caption, icon}; }
    // "CAPTION: TEXT", as velk-frame prints a message box; the reason of a
    // silent refusal.
    std::string Line() const {
        if (Silent())
            return silentReason;
        return platform::MessageSpec{text, caption}.CaptionOrDefault() + ": " + text;
    }
    bool operator==(const Refusal&) const = default;
};

// A checked value, or the first rule that refused it.
template <class T>
class Checked {
  public:
    Checked(T value) : value_(std::move(value)) {}
    Checked(Refusal refusal) : refusal_(std::move(refusal)) {}

    bool Ok() const { return value_.has_value(); }
    explicit operator bool() const { return Ok(); }
    const T& operator*() const { return *value_; }
    T& operator*() { return *value_; }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    // Meaningful only when !Ok().
    const Refusal& Refused() const { return refusal_; }

  private:
    std::optional<T> value_;
    Refusal refusal_;
};

}  // namespace velk
