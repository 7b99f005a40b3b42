#pragma once
// Around CFE documents: the QR-code image of a text as a bitmap file, and
// the signature digest of one CFE in a signed XML text.

#include <string>
#include <string_view>

#include "core/value.h"
#include "platform/runtime/run_context.h"

namespace quelvo {

// Writes the QR code of the text as a bitmap (BMP) to the file, replacing
// one there. 1 when the image was written there, else 0; nothing is shown.
int xQRBitMap(RunContext& ctx, std::string_view text, std::string_view file);

// The text that heads one CFE's identification in a signed document: its
// TipoCFE (right-aligned in 3), Serie (trimmed) and Nro (a whole number)
// elements, each followed by a line feed.
std::string xGetHashKey(RunContext& ctx, const Value& type, const Value& series, const Value& number);

// The DigestValue of the CFE with that type, series and number: the first
// one inside the CFE element that encloses the first occurrence of its key
// text. "" when there is none.
std::string xGetHash(RunContext& ctx, std::string_view xml, const Value& type, const Value& series,
                     const Value& number);

}  // namespace quelvo
