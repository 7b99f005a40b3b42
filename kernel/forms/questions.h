#pragma once
// The kernel's own confirmation questions and the non-modal message line.

#include <string_view>

namespace quelvo {

class RunContext;

// Shows the text on the message line; returns 0.
int msgnw(RunContext& ctx, std::string_view text);

// Yes/No box titled "Confirmación de usuario" with No as the default:
// 6 for Yes, 7 for No.
int askYN(RunContext& ctx, std::string_view text);

// Yes/No/Cancel box titled "Confirmación de usuario" with No as the default:
// 6 for Yes, 7 for No, 2 for Cancel (also when the box is closed with Esc).
int askYNC(RunContext& ctx, std::string_view text);

}  // namespace quelvo
