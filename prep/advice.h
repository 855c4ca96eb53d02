// What a person can do with the findings: the command that gets a file, what a doubt means,
// and what to try when a file is suspect.
#pragma once

#include <string>
#include <vector>

#include "prep/findings.h"

namespace prep {

// The shell command that gives exactly the file `index`; none when this run has written it.
std::string commandFor(const Findings& findings, std::size_t index);

struct DoubtText {
  const char* key;  // for a script
  const char* words;
};
DoubtText textOf(Doubt doubt);

// The likeliest help first. Nothing for a clean file.
std::vector<std::string> adviceFor(const Findings& findings, const RecoveredFile& file);
// For tape signal that is in no file, and for a tape without a file.
std::vector<std::string> adviceForUnread(const Findings& findings);

}  // namespace prep
