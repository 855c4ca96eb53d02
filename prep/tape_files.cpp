#include "prep/tape_files.h"

namespace prep {

void TapeFileFinder::take(const DecodedBit& bit) {
  // A gap ends the file's data: what follows is another stretch of tape.
  if (bit.afterGap && inFile_) closeAtTheEnd();
  // A leader read in step gives zeros; read half a cell out of step, as the decoder does
  // when it meets the leader at a maximum, it gives ones until the first long interval.
  if (bit.afterGap || bit.alert) now_.lastBreak = now_.bit;
  if (bit.afterGap || run_.length == 0 || bit.value != run_.value)
    run_ = {0, bit.value, {now_.bit, now_.alerts, now_.doubtful, bit.position, now_.lastBreak}};
  ++run_.length;
  shift_ = static_cast<std::uint8_t>(shift_ << 1 | bit.value);
  runs_[now_.bit % 9] = run_;
  before_[now_.bit % kTail] = now_;
  if (bit.alert) ++now_.alerts;
  if (bit.doubtful) ++now_.doubtful;
  ++now_.bit;
  now_.position = bit.position;
  // The sync byte ends here; the leader before it ended with the bit before its first.
  if (now_.bit >= 9 && shift_ == sync_) {
    const Run& before = runs_[(now_.bit - 9) % 9];
    const bool broke = before.start.lastBreak >= 0 &&
                       before.start.bit - before.start.lastBreak <= kBreakBeforeLeader;
    if (before.length >= kLeaderBits && (!inFile_ || broke)) {
      if (inFile_) close(before.start);
      TapeFile file;
      file.leaderStart = before.start.position;
      file.syncEnd = bit.position;
      file.leaderBits = before.length;
      files_.push_back(file);
      inFile_ = true;
      fileStart_ = now_;
    }
  }
}

void TapeFileFinder::close(const Mark& end) {
  TapeFile& file = files_.back();
  file.bytes = (end.bit - fileStart_.bit) / 8;
  file.alerts = end.alerts - fileStart_.alerts;
  file.doubtful = end.doubtful - fileStart_.doubtful;
  file.end = end.position;
  inFile_ = false;
}

void TapeFileFinder::closeAtTheEnd() {
  // Where the wave stops, its last turn and the silence after it make one long interval
  // more: the alerts and doubts of the last bits are the end of the tape, not bits read
  // wrong.
  Mark end = now_;
  if (end.bit - kTail >= fileStart_.bit) {
    const Mark& tail = before_[(end.bit - kTail) % kTail];
    end.alerts = tail.alerts;
    end.doubtful = tail.doubtful;
  }
  close(end);
}

std::vector<TapeFile> TapeFileFinder::finish() {
  if (inFile_) closeAtTheEnd();
  return files_;
}

}  // namespace prep
