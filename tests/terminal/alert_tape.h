// A small recording for the operator's sessions: a leader, the sync byte, the 4 header
// bytes of binary mode, 40 bytes, then a long period where the decoder stops with its
// alert and waits for the operator, then more bytes.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int kBytesBeforeAlert = 40;

// The bytes of the recording after the sync byte and the header, from the first.
std::vector<std::uint8_t> payload(int count);

// The samples of the recording, with `bytesAfterAlert` bytes after the alert.
std::vector<std::uint8_t> alertTape(int bytesAfterAlert);
