#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioCapture.h"

namespace vantrel::audio {

class InputTable;
class ServerConnection;

// One of the server's sources, as listed.
struct Source {
    std::string name;
    std::string description;
    InputType type = InputType::Other;
    std::uint32_t index = 0;
    std::uint8_t channels = 2;
    bool monitor = false;
    bool leading = false;    // the default source, or the default output's monitor
    bool isDefault = false;  // the server's default source
    bool call = false;       // not a source: the call input
};

// Lists the server's sources into the table (loop lock held) and returns them
// in the table's order; nothing when the server does not answer. New sources
// follow in this order: real inputs first, then monitors, the default of each
// group leading, and last the call input (the default source and the default
// output's monitor together).
std::optional<std::vector<Source>> listSources(ServerConnection& connection, InputTable& table);

}  // namespace vantrel::audio
