/*
 * Asks the server for its default names and then for its sources, blocking on each answer, and
 * builds a sorted list with the call input added at the end. The defaults are fetched first
 * because the source callback compares each source with them. The sorted list goes to the input
 * table, and the indices it returns decide the final order. If either wait fails, the result is
 * empty and the table is left as it was.
 */
#include "audio/pulse/SourceList.h"

#include <algorithm>
#include <cstring>

#include "audio/InputTable.h"
#include "audio/pulse/ServerConnection.h"

namespace vantrel::audio {

namespace {

// The first evidence found decides: monitor, port type, port name, then form factor. The form
// factor counts only without an active port, so a port of unknown type named "analog-input-video"
// gives Other whatever the form factor says.
InputType typeOfSource(const pa_source_info& info) {
    if (info.monitor_of_sink != PA_INVALID_INDEX) return InputType::WhatYouHear;
    if (const pa_source_port_info* port = info.active_port) {
        switch (port->type) {
            case PA_DEVICE_PORT_TYPE_MIC:
            case PA_DEVICE_PORT_TYPE_HEADSET:
                return InputType::Microphone;
            case PA_DEVICE_PORT_TYPE_LINE:
                return InputType::Line;
            default:
                break;
        }
        // Servers that leave the port type unknown still name their ports.
        const std::string name = port->name ? port->name : "";
        if (name.find("mic") != std::string::npos) return InputType::Microphone;
        if (name.find("line") != std::string::npos) return InputType::Line;
        return InputType::Other;
    }
    const char* form = pa_proplist_gets(info.proplist, PA_PROP_DEVICE_FORM_FACTOR);
    if (form && std::strcmp(form, "microphone") == 0) return InputType::Microphone;
    return InputType::Other;
}

}  // namespace

std::optional<std::vector<Source>> listSources(ServerConnection& connection, InputTable& table) {
    struct Defaults {
        std::string sink, source;
    } defaults;
    const bool named = connection.waitOperation(pa_context_get_server_info(
        connection.context(),
        [](pa_context*, const pa_server_info* info, void* userdata) {
            auto* d = static_cast<Defaults*>(userdata);
            if (info && info->default_sink_name) d->sink = info->default_sink_name;
            if (info && info->default_source_name) d->source = info->default_source_name;
        },
        &defaults));
    if (!named) return std::nullopt;

    struct Listing {
        Defaults* defaults;
        std::vector<Source> found;
    } listing{&defaults, {}};
    const bool listed = connection.waitOperation(pa_context_get_source_info_list(
        connection.context(),
        [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
            // The callback runs once per source and once more to end the list, then without a
            // source to read.
            if (eol || !info) return;
            auto* l = static_cast<Listing*>(userdata);
            Source s;
            s.name = info->name ? info->name : "";
            s.description = info->description ? info->description : s.name;
            s.type = typeOfSource(*info);
            s.index = info->index;
            // The sample format's count stands in when the channel map is empty.
            s.channels = info->channel_map.channels ? info->channel_map.channels
                                                    : info->sample_spec.channels;
            s.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
            // A monitor leads through the sink it listens to, not through its own name. With
            // default sink "out", the source monitoring "out" leads, yet isDefault stays false
            // unless that source is also the default source.
            s.leading = s.monitor ? (info->monitor_of_sink_name &&
                                     l->defaults->sink == info->monitor_of_sink_name)
                                  : s.name == l->defaults->source;
            s.isDefault = s.name == l->defaults->source;
            l->found.push_back(std::move(s));
        },
        &listing));
    if (!listed) return std::nullopt;

    // For example, a default microphone with index 5, another with index 3 and a monitor with
    // index 1 come out as 5, 3, 1.
    std::sort(listing.found.begin(), listing.found.end(), [](const Source& a, const Source& b) {
        if (a.monitor != b.monitor) return !a.monitor;
        if (a.leading != b.leading) return a.leading;
        return a.index < b.index;
    });
    // Added after sorting so that it stays last. Its index keeps the default 0, which is no server
    // index here.
    Source call;
    call.name = CallInputId;
    call.description = CallInputName;
    call.type = InputType::Call;
    call.call = true;
    listing.found.push_back(std::move(call));
    std::vector<Input> found;
    // Built in step with listing.found, so a position in one is the same entry in the other.
    for (const Source& s : listing.found)
        found.push_back({int(found.size()), s.description, s.name, s.type, s.isDefault});
    std::vector<Source> ordered;
    for (const std::size_t i : table.relist(std::move(found))) ordered.push_back(listing.found[i]);
    return ordered;
}

}  // namespace vantrel::audio
