#pragma once
// Which sound a recording takes: none (as every recording did before sound came), the desktop's
// (what the default output plays), the microphone's, or both mixed.
#include <optional>
#include <string>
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

// The sources a choice captures, by the server's names: the desktop's sound is the default
// output's monitor, the microphone the default input; `device`, when not empty, names the
// microphone's source instead (the desktop's, when only that is taken). Empty where the choice
// takes none, or the server has no such default.
struct CapturedSources {
  std::string desktop, microphone;
};
CapturedSources SourcesToCapture(SoundSources sources, const std::string& device,
                                 const std::string& defaultOutputMonitor, const std::string& defaultSource);

}  // namespace sound
