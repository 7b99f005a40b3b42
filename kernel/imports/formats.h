#pragma once
// Format descriptions: a key file "<base>.CSV" of "key;product" lines and a
// field file "<base>.TXT" of lines of four literal values and a quoted text,
// read into two array objects that the caller made.

#include <string_view>

#include "data003/array.h"

namespace quelvo {

class RunContext;

// Fills keys (row k: key, product of key line k; at least 2 columns) and
// fields (row k: values 1 to 4 and the text of the k-th field line not
// skipped, and in column 6 the product of the last key with which value 1
// begins; at least 6 columns), each with 0 in column 1 of the row after its
// last one. 1 when both files were read. 0 with a message box when a file
// is missing, with a note on the message line when one cannot be read or
// is empty; the arrays are then untouched.
//
// Key lines end at the first empty line or the 99th line; a line without
// ";" is a key with an empty product. Field lines end at the first empty
// line or the 999th; a line longer than 1000 characters reads as several.
// A value in quotes ("", '' or []) is its text, one that reads whole as a
// number is that number, any other is its text as written; a value "**"
// leaves its cell as it was, and a line whose first value is "**" is
// skipped. Values that a line lacks (fewer than four ",") leave their
// cells as they were, and its text is then empty.
int xestruct(RunContext& ctx, std::string_view base, array& keys, array& fields);

}  // namespace quelvo
