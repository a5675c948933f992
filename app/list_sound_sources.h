#pragma once
// vorlix --list-audio: the sound server's sources, one per line, for --audio-device.

namespace app {

// Prints "NAME<TAB>description", the desktop's and the microphone's defaults marked; 0, or 1 with
// the reason on standard error when there is no sound server.
int ListSoundSources();

}  // namespace app
