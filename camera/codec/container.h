#pragma once
// The kinds of file a recording can go into, chosen by the file name's extension: AVI as always,
// and the containers people share recordings in (MP4, Matroska, WebM, GIF).
#include <cstdint>
#include <string_view>

namespace codec {

struct CompressorEntry;

enum class Container { Avi, Mp4, Matroska, WebM, Gif };

// The container of a file name: its extension, letters compared without case; AVI for any other
// name, as every recording was before the others came.
Container ContainerOfFile(std::string_view fileName);
// What a user calls it: "AVI", "MP4", "Matroska", "WebM", "GIF".
const char* ContainerName(Container container);
// Whether the container can hold the entry's coded frames (and players read them there).
bool ContainerTakes(Container container, const CompressorEntry& entry);
// The same for an installed compressor's FOURCC; an unknown one only AVI takes, as always (the
// recording then reports that no such compressor is installed).
bool ContainerTakes(Container container, std::uint32_t fourcc);
// The compressor a recording into the container uses when none is chosen, or when the chosen one
// gives up.
std::uint32_t DefaultCompressorOf(Container container);

}  // namespace codec
