// Walks the RIFF/WAVE chunks of the input, shows them in the console window, and sets BEG
// to the first sample of the data chunk.
#pragma once

#include <cstdint>
#include <span>

// The most recent chunk header: the id as read, with a terminating zero so that it can be
// shown as text, and the size. A read that delivers nothing leaves them as they were.
extern std::uint8_t chunkId[5];
extern std::int32_t chunkSize;

// Reads the next four bytes into chunkId and shows them; false when fewer were there.
bool readChunkId();
// Reads the next four bytes, least significant first, into chunkSize and shows it.
void readChunkSize();
void readChunkHeader();
// Shows up to `count` bytes of a chunk body in hexadecimal; stops early at the end of the
// input, or when a key is waiting (the key stays waiting). Returns the bytes shown; the
// first of them are also kept in `head`, as many as it holds.
std::uint16_t dumpChunkBody(std::uint16_t count, std::span<std::uint8_t> head = {});

// Called once before decoding, from the start of the input.
void readWaveHeader();
