/*
 * Maps the sound choice to command-line words and dialog labels, parses those words back, and
 * picks the server source names each choice captures.
 */
#include "camera/sound/sound_settings.h"

namespace sound {

const char* SourcesWord(SoundSources sources) {
  switch (sources) {
    case SoundSources::None: return "none";
    case SoundSources::Desktop: return "desktop";
    case SoundSources::Microphone: return "mic";
    case SoundSources::Both: return "both";
  }
  // Reached only by a value outside the four enumerators.
  return "none";
}

std::optional<SoundSources> SourcesFromWord(std::string_view word) {
  // Parsing matches each value's own word, so the two cannot drift apart. The match is exact and
  // case-sensitive, and an unknown word gives nullopt.
  for (const SoundSources sources : kSoundSources)
    if (word == SourcesWord(sources)) return sources;
  return std::nullopt;
}

const char* SourcesLabel(SoundSources sources) {
  switch (sources) {
    case SoundSources::None: return "None";
    case SoundSources::Desktop: return "Desktop sound";
    case SoundSources::Microphone: return "Microphone";
    case SoundSources::Both: return "Desktop sound and microphone";
  }
  return "None";
}

CapturedSources SourcesToCapture(SoundSources sources, const std::string& device,
                                 const std::string& defaultOutputMonitor, const std::string& defaultSource) {
  CapturedSources captured;
  const bool deviceIsDesktop = sources == SoundSources::Desktop;
  // The device names the desktop's source only when the desktop alone is taken. With Both and
  // device "usb", the desktop stays the default monitor and the microphone gets "usb".
  if (TakesDesktop(sources)) captured.desktop = deviceIsDesktop && !device.empty() ? device : defaultOutputMonitor;
  if (TakesMicrophone(sources)) captured.microphone = device.empty() ? defaultSource : device;
  return captured;
}

}  // namespace sound
