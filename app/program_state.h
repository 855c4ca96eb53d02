// The program-wide state as a whole: the settings and the names they ignored, the decoder's
// bookkeeping, the assembler's registers, the translation table, the last key, the chunk header,
// the run clock and both files.
#pragma once

// Gives every program-wide variable the value it has when the program is loaded, and
// closes both files. A process that decodes more than once calls it before each run.
void resetProgramState();
