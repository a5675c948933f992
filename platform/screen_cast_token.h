#pragma once
// The screen-cast portal's restore token, kept between runs so that the desktop asks the user once
// and not at every start: $XDG_STATE_HOME/vorlix/screen-cast-token (~/.local/state by default),
// readable by its owner only. Removing the file makes the desktop ask again.
#include <string>

namespace platform {

// Where the token is kept; empty when neither XDG_STATE_HOME nor HOME gives an absolute folder.
std::string ScreenCastTokenPath();

// The kept token; empty when there is none or the file does not hold one.
std::string ReadScreenCastToken();

// Keeps `token` in place of the one before, atomically: a reader sees the old token or the new
// one, never a part. False, with `why` set for the user, when it could not be written.
bool KeepScreenCastToken(const std::string& token, std::string& why);

}  // namespace platform
