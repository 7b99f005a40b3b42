#pragma once
// Amounts of money in Spanish words, as cheques and receipts print them: the
// whole part in words, " con ", the cents in two characters and "/100."
// ("un mil doscientos treinta y cuatro con 56/100."). The thousands are
// written "un mil", as the maker's printed forms always have.
//
// Amounts run from 0 to below 10^15 with cents; a negative amount is written
// for its absolute value, and an amount whose cents round to 100 carries into
// the whole part (0.995 gives "uno con  0/100."); 10^15 and more give "".

#include <string>

namespace quelvo {

// Lower case; the singular "millón, " and "billón, " carry ó as the single
// byte 0xA2 (code pages 437 and 850), as the printers of the cheques expect.
void xLetter(double amount, std::string& result);
// Capitals throughout, "MILLON, " and "BILLON, ".
void xUpperLetter(double amount, std::string& result);
// Lower case, "millon, " and "billon, ".
std::string xLetra(double amount);

}  // namespace quelvo
