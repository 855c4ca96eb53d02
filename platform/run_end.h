// The end of a decoding run. The end of the input, the operator's ESC (at a poll or at the
// long-period alert) and an interrupt all come deep inside the decoder; each ends the run
// with endRun(), and whoever drives the run answers it: the run sequence with the summary,
// the closing melody and the closing of both files.
#pragma once

namespace platform {

// What endRun() throws. It carries nothing: the program-wide state tells how the run went.
struct RunEnd {};

// Ends the decoding run: unwinds to whoever drives it. Thrown once, at the end of a run.
[[noreturn]] void endRun();

}  // namespace platform
