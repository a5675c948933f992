/*
 * Sets the seat's Wayland clipboard selection from a process with no window, through the wlr
 * data-control protocol, and checks the result by reading it back. Offer binds the seat and
 * manager from the registry, creates a device and a source, sets the selection, then requires that
 * the compositor announces our type on the new selection and that the bytes read back equal the
 * data. State holds every Wayland object, the bytes served and the offered/cancelled flags, and
 * every listener callback gets it as its user data. Once offered, a QSocketNotifier dispatches
 * events from the Qt loop so OnSend can serve readers. TakenOver runs the caller's callback at
 * most once, on cancel, finish or a failed dispatch.
 */
#include "platform/wayland_selection.h"

#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>
// wayland-scanner's output, in the build folder.
#include <wlr-data-control-unstable-v1-client-protocol.h>

namespace platform {

namespace {

// Reading the offer back goes through the compositor and our own event handling; only a desktop
// that is stuck takes this long.
constexpr auto kReadBackPatience = std::chrono::seconds(20);

// Takes the data by value, so the detached thread owns its own copy. It loops over partial writes,
// retries on EINTR, stops on an error or a zero-byte write, and closes the descriptor in every
// case.
void WriteAllAndClose(QByteArray data, int fd) {
  const char* at = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, at, static_cast<std::size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the reader went away
    at += n;
    left -= n;
  }
  ::close(fd);
}

}  // namespace

struct WaylandSelectionOffer::State {
  wl_display* display = nullptr;
  wl_seat* seat = nullptr;
  zwlr_data_control_manager_v1* manager = nullptr;
  zwlr_data_control_device_v1* device = nullptr;
  zwlr_data_control_source_v1* source = nullptr;
  // The selection as the compositor announces it to every data-control client, ours included.
  zwlr_data_control_offer_v1* selection = nullptr;
  // Every offer the device announced, with the MIME types gathered for it by OnOfferType. An entry
  // is destroyed by Forget or by the destructor.
  std::vector<std::pair<zwlr_data_control_offer_v1*, std::vector<std::string>>> offers;
  QByteArray data;
  std::string mimeType;
  bool offered = false;
  bool cancelled = false;
  std::unique_ptr<QSocketNotifier> notifier;
  std::function<void()> takenOver;

  // Returns null for an offer that is not tracked, so types for such an offer are dropped.
  std::vector<std::string>* TypesOf(zwlr_data_control_offer_v1* offer) {
    for (auto& entry : offers)
      if (entry.first == offer) return &entry.second;
    return nullptr;
  }
  // Destroys the protocol object and drops its entry. An offer that is not tracked is left alone.
  void Forget(zwlr_data_control_offer_v1* offer) {
    for (auto it = offers.begin(); it != offers.end(); ++it) {
      if (it->first == offer) {
        zwlr_data_control_offer_v1_destroy(offer);
        offers.erase(it);
        return;
      }
    }
  }
  // The cancelled guard makes the callback run at most once, even when a cancel, a finish and a
  // failed dispatch all arrive.
  void TakenOver() {
    if (cancelled) return;
    cancelled = true;
    if (takenOver) takenOver();
  }
};

namespace {

using State = WaylandSelectionOffer::State;

void OnOfferType(void* data, zwlr_data_control_offer_v1* offer, const char* mimeType) {
  if (auto* types = static_cast<State*>(data)->TypesOf(offer)) types->push_back(mimeType);
}
const zwlr_data_control_offer_v1_listener kOfferListener = {OnOfferType};

// The offer is tracked before its listener is added, so the types that follow it have an entry to
// land in.
void OnDataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  auto* state = static_cast<State*>(data);
  state->offers.push_back({offer, {}});
  zwlr_data_control_offer_v1_add_listener(offer, &kOfferListener, state);
}
// A replaced selection offer is destroyed here, but the same offer announced again is kept. A null
// offer means there is no selection at all.
void OnSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  auto* state = static_cast<State*>(data);
  if (state->selection && state->selection != offer) state->Forget(state->selection);
  state->selection = offer;
}
void OnFinished(void* data, zwlr_data_control_device_v1*) { static_cast<State*>(data)->TakenOver(); }
const zwlr_data_control_device_v1_listener kDeviceListener = {OnDataOffer, OnSelection, OnFinished};

// Only the type we offered is served. For any other type the descriptor is closed at once, so that
// reader sees end of file.
void OnSend(void* data, zwlr_data_control_source_v1*, const char* mimeType, int32_t fd) {
  auto* state = static_cast<State*>(data);
  if (state->mimeType != mimeType) {
    ::close(fd);
    return;
  }
  // A slow reader must not hold up the event loop (nor the read-back that waits in it).
  std::thread(WriteAllAndClose, state->data, fd).detach();
}
void OnCancelled(void* data, zwlr_data_control_source_v1*) { static_cast<State*>(data)->TakenOver(); }
const zwlr_data_control_source_v1_listener kSourceListener = {OnSend, OnCancelled};

// Binds the first seat only, and version 1 of each interface.
void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* state = static_cast<State*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !state->seat) {
    state->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
    state->manager = static_cast<zwlr_data_control_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
  }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// Reads what the selection gives for `mimeType` while our own events go on being handled: we
// serve what we read. Empty when the read failed or took too long.
std::optional<QByteArray> ReadBack(State& state, zwlr_data_control_offer_v1* offer) {
  // The write end goes to the compositor with the receive request.
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  zwlr_data_control_offer_v1_receive(offer, state.mimeType.c_str(), pipeFds[1]);
  ::close(pipeFds[1]);  // sent with the request; ours would keep the pipe open
  QByteArray got;
  const auto deadline = std::chrono::steady_clock::now() + kReadBackPatience;
  // Pending events are dispatched and the receive request is flushed before each poll. Without
  // this the request may never leave, and our own OnSend would never see it.
  while (true) {
    if (wl_display_dispatch_pending(state.display) < 0 || wl_display_flush(state.display) < 0) break;
    // This is the time left until the deadline, so every poll waits no longer than the 20 seconds
    // that remain in total.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fds[2] = {{pipeFds[0], POLLIN, 0}, {wl_display_get_fd(state.display), POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Reading our events here lets OnSend start the writer thread that feeds this very pipe.
    if (fds[1].revents & POLLIN) {
      if (wl_display_dispatch(state.display) < 0) break;
    }
    // POLLHUP is checked too, because a writer that closes without sending anything may show only
    // a hang-up.
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      char buffer[65536];
      const ssize_t n = ::read(pipeFds[0], buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      // End of file after the writer closed: what was gathered is the whole selection, which may
      // be empty.
      if (n == 0) {
        ::close(pipeFds[0]);
        return got;
      }
      got.append(buffer, n);
    }
  }
  ::close(pipeFds[0]);
  return std::nullopt;
}

}  // namespace

WaylandSelectionOffer::WaylandSelectionOffer() : state_(std::make_unique<State>()) {}

// Nothing was made if Offer never connected. The notifier goes first, so nothing dispatches on a
// display that is being torn down. Children are destroyed before their manager and seat, and the
// display last.
WaylandSelectionOffer::~WaylandSelectionOffer() {
  State& s = *state_;
  if (!s.display) return;
  s.notifier.reset();
  for (auto& entry : s.offers) zwlr_data_control_offer_v1_destroy(entry.first);
  if (s.source) zwlr_data_control_source_v1_destroy(s.source);
  if (s.device) zwlr_data_control_device_v1_destroy(s.device);
  if (s.manager) zwlr_data_control_manager_v1_destroy(s.manager);
  if (s.seat) wl_seat_destroy(s.seat);
  wl_display_disconnect(s.display);
}

WaylandSelectionOffer::Outcome WaylandSelectionOffer::Offer(const QByteArray& data, const std::string& mimeType,
                                                            std::string* why) {
  State& s = *state_;
  s.display = wl_display_connect(nullptr);
  if (!s.display) return Outcome::NoDataControl;
  wl_registry* registry = wl_display_get_registry(s.display);
  wl_registry_add_listener(registry, &kRegistryListener, &s);
  // The roundtrip delivers the registry's globals, so seat and manager are bound before they are
  // checked. After that the registry is no longer needed.
  const int listed = wl_display_roundtrip(s.display);
  wl_registry_destroy(registry);
  // A missing manager means no data-control at all, which is told apart from a compositor that has
  // it but no seat.
  if (listed < 0 || !s.manager) return Outcome::NoDataControl;
  if (!s.seat) {
    *why = "the Wayland desktop has no seat, and so no clipboard";
    return Outcome::Failed;
  }
  // These are stored before the source exists, because OnSend reads them.
  s.data = data;
  s.mimeType = mimeType;
  s.device = zwlr_data_control_manager_v1_get_data_device(s.manager, s.seat);
  zwlr_data_control_device_v1_add_listener(s.device, &kDeviceListener, &s);
  s.source = zwlr_data_control_manager_v1_create_data_source(s.manager);
  zwlr_data_control_source_v1_add_listener(s.source, &kSourceListener, &s);
  // The first roundtrip takes in the device's initial selection before ours is set.
  zwlr_data_control_source_v1_offer(s.source, mimeType.c_str());
  // The device announces the selection it starts with first; ours follows.
  if (wl_display_roundtrip(s.display) < 0) {
    *why = "the Wayland desktop closed the connection";
    return Outcome::Failed;
  }
  zwlr_data_control_device_v1_set_selection(s.device, s.source);
  // After this roundtrip the compositor has announced our source back to our own device as a new
  // selection offer, together with its types.
  if (wl_display_roundtrip(s.display) < 0) {
    *why = "the Wayland desktop closed the connection";
    return Outcome::Failed;
  }
  // If another client set the selection in between, the current offer's types need not include
  // ours.
  const std::vector<std::string>* types = s.selection ? s.TypesOf(s.selection) : nullptr;
  bool announced = false;
  if (types)
    for (const std::string& t : *types) announced = announced || t == mimeType;
  if (s.cancelled || !announced) {
    *why = "the Wayland desktop did not take the clipboard";
    return Outcome::Failed;
  }
  // This goes from the compositor to our own OnSend and back through a pipe. A takeover during it
  // also counts as failure.
  const std::optional<QByteArray> readBack = ReadBack(s, s.selection);
  if (!readBack || *readBack != data || s.cancelled) {
    *why = "the clipboard did not read back as offered on the Wayland desktop";
    return Outcome::Failed;
  }
  s.offered = true;
  wl_display_dispatch_pending(s.display);  // what came in with the read-back
  wl_display_flush(s.display);
  // Each wake-up reads and dispatches the display's events and flushes any replies. The lambda
  // holds State by reference, which stays valid because the destructor resets the notifier first.
  s.notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(s.display), QSocketNotifier::Read);
  QObject::connect(s.notifier.get(), &QSocketNotifier::activated, [&s] {
    if (wl_display_dispatch(s.display) < 0) {
      s.notifier->setEnabled(false);
      s.TakenOver();  // the compositor went, and the selection with it
      return;
    }
    wl_display_flush(s.display);
  });
  return Outcome::Offered;
}

// True only after full verification and before any takeover.
bool WaylandSelectionOffer::Offered() const { return state_->offered && !state_->cancelled; }

// Replaces any earlier callback. It still runs at most once.
void WaylandSelectionOffer::OnTakenOver(std::function<void()> takenOver) { state_->takenOver = std::move(takenOver); }

}  // namespace platform
