// The findings for a person, and as JSON for a script.
#pragma once

#include <string>

#include "prep/findings/findings.h"

namespace prep {

std::string textReport(const Findings& findings);
// One line on what is not clean ("2 of 3 files are suspect"), or nothing.
std::string warningOf(const Findings& findings);

std::string jsonReport(const Findings& findings);

}  // namespace prep
