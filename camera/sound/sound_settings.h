#pragma once
// Which sound a recording takes: none (as every recording did before sound came), the desktop's
// (what the default output plays), the microphone's, or both mixed.
#include <optional>
#include <string_view>

namespace sound {

enum class SoundSources { None, Desktop, Microphone, Both };
inline constexpr SoundSources kSoundSources[] = {SoundSources::None, SoundSources::Desktop, SoundSources::Microphone,
                                                 SoundSources::Both};

// The command line's words: "none", "desktop", "mic", "both".
const char* SourcesWord(SoundSources sources);
std::optional<SoundSources> SourcesFromWord(std::string_view word);
// What the options dialog shows: "None", "Desktop sound", "Microphone", "Desktop sound and microphone".
const char* SourcesLabel(SoundSources sources);

inline bool TakesDesktop(SoundSources sources) {
  return sources == SoundSources::Desktop || sources == SoundSources::Both;
}
inline bool TakesMicrophone(SoundSources sources) {
  return sources == SoundSources::Microphone || sources == SoundSources::Both;
}

}  // namespace sound
