/*
 * Prints each of the sound server's sources as its name, a tab and its description, marking the
 * default output's monitor and the default source; a source that is both gets both marks. Returns
 * 1, with the reason, when the server cannot be read.
 */
#include "app/list_sound_sources.h"

#include <cstdio>
#include <string>

#include "platform/sound_capture.h"

namespace app {

int ListSoundSources() {
  platform::SoundServerInfo server;
  std::string error;
  if (!platform::ReadSoundServer(server, error)) {
    std::fprintf(stderr, "vorlix: no sound server: %s\n", error.c_str());
    return 1;
  }
  for (const platform::SoundSourceInfo& source : server.sources) {
    std::string marks;
    if (source.name == server.defaultOutputMonitor) marks += " [desktop sound]";
    if (source.name == server.defaultSource) marks += " [microphone]";
    std::printf("%s\t%s%s\n", source.name.c_str(), source.description.c_str(), marks.c_str());
  }
  return 0;
}

}  // namespace app
