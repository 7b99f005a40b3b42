#pragma once
// Fiscal complement data that only the tax authority may read: the first
// Compl_Fiscal_Data element of a CFE is replaced by an XML-Enc EncryptedData
// element, written as text. The content is Triple-DES CBC under the
// fiscal.tdes_key and fiscal.tdes_iv settings; the IV and key travel
// RSA-encrypted (PKCS #1 v1.5) for the tax authority's certificate
// "dgiprueba.pem" in the working folder.

#include <string>

#include "platform/runtime/run_context.h"

namespace quelvo {

// The text with its first Compl_Fiscal_Data element encrypted; the text
// unchanged when it has none or any step fails. Shows nothing.
std::string xtriple(RunContext& ctx, const std::string& text);

}  // namespace quelvo
