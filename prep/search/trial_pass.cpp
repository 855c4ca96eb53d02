/*
 * Runs one pass as a chain: worker threads make the pieces of the signal, a single stage decodes
 * the filtered waves in order, and the demodulator pulls what is left through that stage. Pulling
 * at the end drives everything before it, so results are collected only once the last piece has
 * gone through.
 */
#include "prep/search/trial_pass.h"

#include <algorithm>
#include <utility>

#include "prep/common/in_order.h"
#include "prep/demodulator/demodulator.h"
#include "prep/framer/tape_files.h"
#include "prep/wave/trial_decode.h"

namespace prep {

std::vector<Trial> trySettings(const Pipeline& pipeline, std::span<const Setting> settings,
                               TapeKind kind, int threads, Progress& progress) {
  InOrder<Pipeline::Made> pieces(
      pipeline.pieces(), threads, pipeline.bytesToMake(settings.size()),
      [&](std::size_t index) { return pipeline.make(pipeline.piece(index), settings); });
  // Each setting has its own decode and file finder, kept from piece to piece so that a file may
  // run across their borders. The index is that of the setting throughout.
  std::vector<TrialDecode> decodes(
      settings.size(), TrialDecode(trialSettings(pipeline.halfCell()), pipeline.halfCell()));
  std::vector<TapeFileFinder> finders(settings.size(), TapeFileFinder(kind.sync));
  // The decoder has one state for the whole program: one thread runs it for every setting, and
  // hands on what the demodulator hears.
  InOrder<Pipeline::Made> decoded(pipeline.pieces(), std::min(threads, 1), pipeline.bytesToMake(0),
                                  [&](std::size_t) {
                                    // Both stages count the same pieces, so each call here finds
                                    // exactly one waiting. Its index is ignored, which holds only
                                    // while one thread makes the calls.
                                    Pipeline::Made piece = *pieces.next();
                                    for (std::size_t i = 0; i < settings.size(); ++i)
                                      if (!settings[i].regenerated())
                                        finders[i].take(decodes[i].take(piece.waves[i]));
                                    // The filtered waves have been read, so they are dropped
                                    // before the piece waits in the queue; only what the
                                    // demodulator needs travels on.
                                    piece.waves.clear();
                                    return piece;
                                  });
  std::vector<WaveBreak> breaks;
  // Appends the next piece's samples and its breaks together, and returns false once the pieces
  // have run out.
  const auto nextPiece = [&](std::vector<float>& heard) {
    const std::optional<Pipeline::Made> piece = decoded.next();
    if (!piece) return false;
    heard.insert(heard.end(), piece->heard.begin(), piece->heard.end());
    breaks.insert(breaks.end(), piece->breaks.begin(), piece->breaks.end());
    progress.advance();
    return true;
  };

  // The demodulator looks ahead as it needs, so it is the one to call for the pieces.
  Demodulation demodulated;
  if (std::count(settings.begin(), settings.end(), kRegenerated) != 0) {
    SignalWindow signal(nextPiece);
    demodulated = demodulate(signal, pipeline.length(), pipeline.leaders(), kind, breaks, threads);
  }
  // Takes whatever the demodulator left. Without a demodulator in the settings this loop drives
  // the whole pass, and skipping it would leave the finders short of data.
  for (std::vector<float> unheard; nextPiece(unheard);) unheard.clear();

  // Trials keep the order of the settings, because the search finds the two polarities of its
  // first round by position.
  std::vector<Trial> trials;
  for (std::size_t i = 0; i < settings.size(); ++i) {
    if (settings[i].regenerated()) {
      trials.push_back({settings[i], std::move(demodulated.files), std::move(demodulated.unread)});
      continue;
    }
    trials.push_back({settings[i], finders[i].finish(), {}, decodes[i].intervals()});
    // The finder is not told the polarity, so its readings get it from the setting here; the
    // search compares them by it later.
    for (Reading& file : trials.back().files) file.inverted = settings[i].inverted;
  }
  return trials;
}

}  // namespace prep
