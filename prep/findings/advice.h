// What a person can do with the findings: the command that gets a file, what a doubt means,
// and what to try when a file is suspect.
#pragma once

#include <string>
#include <vector>

#include "prep/findings/findings.h"

namespace prep {

// The advice and commands of the findings, made once they hold every file; the report, the
// JSON and the plot only show them.
void advise(Findings& findings);

struct DoubtText {
  const char* key;  // for a script
  const char* words;
  const char* brief;  // for a label
};
DoubtText textOf(Doubt doubt);

// Takes of several, by their numbers from 1: "take 2", "takes 1 and 3", "takes 1, 2 and 3".
std::string takesText(std::uint32_t takes);
// The numbers, from 1, of the takes in the mask.
std::vector<int> takeNumbers(std::uint32_t takes);

// Which bytes a place holds, as the report and the labels name them: "131-134", "header", ...
std::string bytesText(const Place& place);

}  // namespace prep
