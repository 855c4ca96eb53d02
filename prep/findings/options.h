// What a run of tapeprep is asked to do, as its command line says it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prep/wave/chain.h"
#include "prep/wave/setting.h"

namespace prep {

struct Options {
  std::string recording;
  std::string output;   // none when only the files are wanted
  std::string extract;  // the folder for the files
  // With --extract, more than one recording: takes of the same tape, merged (the first is
  // `recording`). None are ever written to.
  std::vector<std::string> takes;
  std::string plot;
  std::string labels;   // the label track
  int place = 0;        // the place of the report that the plot draws, from 1; 0: the first
  int channel = -1;     // from 0; -1: chosen by the signal
  int jobs = 0;         // 0: as many as there are cores
  bool text = false;    // every file written as a text,
  bool binary = false;  // or byte for byte; neither: each as its bytes are
  bool split = false;
  bool json = false;
  bool quiet = false;
  bool verbose = false;
  std::uint8_t sync = 0xE6;
  Steps steps;
};

}  // namespace prep
