#pragma once

// Informix's error numbers that the program looks at: the server's own on
// Informix, the dialect's translation of the other engines' errors
// (dialect.h), and the layer's own for what it refuses itself.

namespace quelvo::odbc::informix {

inline constexpr int kNoRow = 100;

// A row whose key another row already has.
inline constexpr int kDuplicateInIndex = -239;       // could not insert: duplicate value in a unique index
inline constexpr int kUniqueConstraint = -268;       // unique constraint violated
inline constexpr int kDuplicateOnUpdate = -346;      // could not update a row: duplicate key

// A row or table that another connection holds.
inline constexpr int kCannotPosition = -243;         // could not position within a table
inline constexpr int kLocked = -244;                 // could not do a physical-order read (the lock)
inline constexpr int kCannotPositionByIndex = -245;  // could not position within a file via an index
inline constexpr int kCannotReadByIndex = -246;      // could not do an indexed read

// A table, index or constraint that is not there.
inline constexpr int kNoSuchTable = -206;
inline constexpr int kNoSuchIndex = -319;
inline constexpr int kNoSuchConstraint = -623;

// A referenced row that is not there.
inline constexpr int kMissingReferencedKey = -691;

// Other errors the dialect translates, each ending the run.
inline constexpr int kNoSuchColumn = -217;
inline constexpr int kSyntaxError = -201;
inline constexpr int kNullInNotNullColumn = -391;

// A statement refused because another connection holds what this one needs
// while it waits for what this one holds.
inline constexpr int kDeadlock = -143;

// A value that does not fit its parameter's type.
inline constexpr int kOutOfRange = -1215;

}  // namespace quelvo::odbc::informix
