// The byte written for every assembled byte: in text mode the Cyrillic capitals of the
// tape's 7-bit character set become the same letters of code page 866.
#pragma once

#include <array>
#include <cstdint>

extern std::array<std::uint8_t, 256> TranslationTable;

// Fills the table for the mode in BINARY; runs once, before decoding.
void buildTranslationTable();
