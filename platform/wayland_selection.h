#pragma once
// The Wayland clipboard (the seat's selection) set by a process with no window, through the
// compositor's data-control protocol (wlroots desktops such as sway, and KDE). The core protocol
// lets only a client with the keyboard focus set it, and compositors such as sway carry an X
// program's clipboard over to Wayland programs only while an X window has that focus.
#include <QByteArray>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class WaylandSelectionOffer {
 public:
  enum class Outcome {
    Offered,        // the selection is ours and reads back as offered
    NoDataControl,  // no Wayland display, or a compositor without the protocol (GNOME)
    Failed,         // the compositor has the protocol, but the offer did not hold; see `why`
  };

  WaylandSelectionOffer();
  ~WaylandSelectionOffer();
  WaylandSelectionOffer(const WaylandSelectionOffer&) = delete;
  WaylandSelectionOffer& operator=(const WaylandSelectionOffer&) = delete;

  // Offers `data` as `mimeType`, then reads the selection back as any other client would and
  // compares. Once Offered, the offer is served from the running Qt event loop. Writing to a
  // reader that went away must not end the process: SIGPIPE is to be ignored.
  Outcome Offer(const QByteArray& data, const std::string& mimeType, std::string* why);
  // Whether the selection is still ours.
  bool Offered() const;
  // Called once another program takes the selection over (or the compositor goes).
  void OnTakenOver(std::function<void()> takenOver);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace platform
