#pragma once
// The kinds of file a recording can go into, chosen by the file name's extension: AVI as always,
// and the containers people share recordings in (MP4, Matroska, WebM, GIF).
#include <cstdint>
#include <string_view>

namespace codec {

struct CompressorEntry;

enum class Container { Avi, Mp4, Matroska, WebM, Gif };
inline constexpr Container kContainers[] = {Container::Avi, Container::Mp4, Container::Matroska, Container::WebM,
                                            Container::Gif};

// The container of a file name: its extension, letters compared without case; AVI for any other
// name, as every recording was before the others came.
Container ContainerOfFile(std::string_view fileName);
// What a user calls it: "AVI", "MP4", "Matroska", "WebM", "GIF".
const char* ContainerName(Container container);
// The extension that chooses it: ".avi", ".mp4", ".mkv", ".webm", ".gif".
const char* ContainerExtension(Container container);
// Whether the container can hold the entry's coded frames (and players read them there).
bool ContainerTakes(Container container, const CompressorEntry& entry);
// The same for an installed compressor's FOURCC; an unknown one only AVI takes, as always (the
// recording then reports that no such compressor is installed).
bool ContainerTakes(Container container, std::uint32_t fourcc);
// The key-frame interval a recording into the container asks for, given the one asked for AVI
// (`requested` frames) at `framesPerSecond`: AVI as asked; MP4, Matroska and WebM every two
// seconds at the least, as files people share have them (players seek to any key frame, and one
// five times a second makes such files several times larger); GIF only the first frame, as a GIF
// plays only from its start. 0 means only the first frame.
std::uint32_t KeyFrameEveryFor(Container container, std::uint32_t requested, int framesPerSecond);
// Whether a recording into the container can have sound: every kind but GIF.
bool ContainerHoldsSound(Container container);
// How the container stores a recording's sound, as a user is told: "PCM" (16-bit, as it is: AVI),
// "AAC" (MP4), "Opus" (Matroska, WebM); "" for GIF, which holds none.
const char* SoundCodecName(Container container);
// The compressor a recording into the container uses when none is chosen, or when the chosen one
// gives up.
std::uint32_t DefaultCompressorOf(Container container);

}  // namespace codec
