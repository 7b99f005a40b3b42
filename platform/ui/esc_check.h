#pragma once
// The runtime's checks of the keyboard buffer that long loops and the error
// handler make.

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/ui/screen.h"

namespace quelvo::ui {

// The Esc check of a long loop. When cancel is already true it returns at
// once and takes no key. Otherwise it takes one waiting key without waiting
// (whatever key it takes is gone); only when that key is Esc does it set
// cancel false and ask question in the Yes/No box (question icon, default No,
// titled with the active window's title), and a Yes sets cancel true.
// reportText is what a printed report would show; the screen never shows it.
// The box always goes to the screen, whatever the output device, so nothing
// here switches devices.
void escCheck(Screen& screen, std::string_view question, std::string_view reportText, bool& cancel);

// How long the error handler waits for a key after showing its text.
inline constexpr std::chrono::milliseconds kErrorKeyWait{2000};

// The error handler's wait: shows text in the wait window, waits up to
// timeout for a key, closes the wait window and gives the key (nullopt when
// none came). The caller decides what the key means (Esc ends the program at
// a file in use, A or a at a printer that is not ready).
std::optional<int> errorKeyWait(Screen& screen, std::string_view text,
                                std::chrono::milliseconds timeout = kErrorKeyWait);

}  // namespace quelvo::ui
