// What the sound server offers: its sources and its defaults, read once.
#include <pulse/introspect.h>

#include "pulse_connection.h"
#include "sound_capture.h"

namespace platform {

namespace {

struct Reading {
  pulse::Connection* connection;
  SoundServerInfo* info;
  std::string defaultSink;
};

void ServerRead(pa_context*, const pa_server_info* server, void* reading) {
  auto* r = static_cast<Reading*>(reading);
  if (server) {
    if (server->default_sink_name) r->defaultSink = server->default_sink_name;
    if (server->default_source_name) r->info->defaultSource = server->default_source_name;
  }
  r->connection->Wake();
}

void SinkRead(pa_context*, const pa_sink_info* sink, int last, void* reading) {
  auto* r = static_cast<Reading*>(reading);
  if (last == 0 && sink && sink->monitor_source_name) r->info->defaultOutputMonitor = sink->monitor_source_name;
  r->connection->Wake();
}

void SourceRead(pa_context*, const pa_source_info* source, int last, void* reading) {
  auto* r = static_cast<Reading*>(reading);
  if (last == 0 && source) {
    SoundSourceInfo entry;
    entry.name = source->name ? source->name : "";
    entry.description = source->description ? source->description : entry.name;
    entry.isMonitor = source->monitor_of_sink != PA_INVALID_INDEX;
    r->info->sources.push_back(std::move(entry));
  }
  r->connection->Wake();
}

}  // namespace

bool ReadSoundServer(SoundServerInfo& info, std::string& error) {
  info = SoundServerInfo{};
  std::unique_ptr<pulse::Connection> connection = pulse::Connection::Open(error);
  if (!connection) return false;
  pulse::LoopLock lock(connection->Loop());
  pa_context* context = connection->Context();
  Reading reading{connection.get(), &info, {}};
  const auto failed = [&] {
    error = PA_CONTEXT_IS_GOOD(pa_context_get_state(context))
                ? "The sound server did not answer within two seconds"
                : "The sound server went away: " + connection->LastError();
    info = SoundServerInfo{};
    return false;
  };
  if (!connection->Finish(pa_context_get_server_info(context, &ServerRead, &reading))) return failed();
  // An output gone by the time it is asked for answers with an error: then there is no desktop
  // sound to offer, and that is no failure.
  if (!reading.defaultSink.empty() &&
      !connection->Finish(pa_context_get_sink_info_by_name(context, reading.defaultSink.c_str(), &SinkRead, &reading)))
    return failed();
  if (!connection->Finish(pa_context_get_source_info_list(context, &SourceRead, &reading))) return failed();
  return true;
}

}  // namespace platform
