// Reads flash_and_beep's events out of a recording: for each beep, its onset, its flash's first
// frame and how much later the flash is (seconds, on the file's timeline); then the drift
// between the first and the last event, and along a line through all of them, extrapolated to an
// hour.
//
//   flash_and_beep_offsets FILE
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tests/support/sound_probe.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: flash_and_beep_offsets FILE\n");
    return 2;
  }
  const auto events = testsupport::FlashAndBeepEvents(argv[1]);
  for (const auto& event : events)
    std::printf("beep %.4f flash %.4f offset %+.1f ms frame gap %.0f ms\n", event.beep, event.flash, event.offset * 1e3,
                event.frameGap * 1e3);
  if (events.size() < 2 || std::isnan(events.front().offset) || std::isnan(events.back().offset)) return 1;
  // One event's offset moves with the frame grid and the sound's placement; a line through all
  // of them says more of a drift than the first and the last alone.
  double n = 0, sumT = 0, sumO = 0, sumTT = 0, sumTO = 0, low = 1e9, high = -1e9;
  for (const auto& event : events) {
    if (std::isnan(event.offset)) continue;
    n += 1;
    sumT += event.beep;
    sumO += event.offset;
    sumTT += event.beep * event.beep;
    sumTO += event.beep * event.offset;
    low = std::min(low, event.offset);
    high = std::max(high, event.offset);
  }
  const double slope = (n * sumTO - sumT * sumO) / (n * sumTT - sumT * sumT);
  std::printf("offsets from %+.1f to %+.1f ms; a line through all: %+.1f ms per hour\n", low * 1e3, high * 1e3,
              slope * 3600 * 1e3);
  const double drift = events.back().offset - events.front().offset;
  const double span = events.back().beep - events.front().beep;
  std::printf("events %zu first %+.1f ms last %+.1f ms drift %+.1f ms over %.0f s: %+.1f ms per hour\n", events.size(),
              events.front().offset * 1e3, events.back().offset * 1e3, drift * 1e3, span, drift / span * 3600 * 1e3);
  return 0;
}
