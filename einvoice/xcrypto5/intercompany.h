#pragma once
// The inter-company envelope EnvioCFE_entreEmpresas: the cover data and the
// first CFE of a signed envelope file, with an addendum of observations and
// notes, written as text beside that file.

#include <string>

#include "platform/runtime/run_context.h"

namespace quelvo {

// Where the inter-company file of a signed envelope file goes: the path up to
// its first point followed by "AD.xml" (the whole path when it has no
// point); a file under a "\ACEPTADS" folder (any case) goes to the folder
// above it.
std::string adendaPath(const std::string& signedEnvelopeFile);

// Writes the inter-company envelope of the signed envelope file, with the
// observations and notes (Latin-1, written as UTF-8 without escaping).
// Nothing is written or shown when the signed envelope file does not exist.
void xAdenda(RunContext& ctx, const std::string& signedEnvelopeFile, const std::string& observaciones,
             const std::string& notas);

// The inner text of the first DigestValue element; "" when there is none.
std::string xGetDigest(const std::string& text);

}  // namespace quelvo
