#pragma once
// The last step of an MP4 recording: the fragments written while recording become one file with
// its index in front of the frames, the form browsers, chat previews and editors take best.
#include "camera/codec/created_file.h"

namespace codec {

// Copies the fragmented MP4 `file` (complete, closed by its muxer) into a new file of the same
// folder with its index in front, which then takes the file's name. False, with the fragmented
// file left as it was and no copy left behind, when that cannot be done (no room for the copy,
// say); the fragmented file plays as it is.
bool PutIndexInFront(CreatedFile& file);

}  // namespace codec
