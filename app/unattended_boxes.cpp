/*
 * While the object lives, its message sink writes each message to standard error as one line
 * instead of showing a box.
 */
#include "app/unattended_boxes.h"

#include <cstdio>

#include "camera/sound/sound_recorder.h"

namespace app {

UnattendedBoxes::UnattendedBoxes()
    : sink_([this](const platform::Message& message) {
        // Sound trouble is printed but not counted in Shown(); a question gets No, anything else
        // Ok.
        if (message.caption != sound::kSoundTroubleCaption) ++shown_;
        QString text = message.text.trimmed();
        text.replace('\n', ' ');
        if (!message.reason.isEmpty()) text += " (" + message.reason + ")";
        std::fprintf(stderr, "vorlix: %s: %s\n", qUtf8Printable(message.caption), qUtf8Printable(text));
        std::fflush(stderr);
        return message.question ? platform::BoxAnswer::No : platform::BoxAnswer::Ok;
      }) {}

}  // namespace app
