#pragma once

// A Wireshark dissector, in Lua, made from a frame document: it names each
// packet of a monitor capture (LINKTYPE_USER0, as the pcapng writer makes
// them) by the matcher's rules and shows the frame's parts as tree fields.
//
// Fields: velk.frame (string) the monitor's Frame column, exactly as
// `monitor --replay --match` prints it ("1 POLL", "1 POLL, 4 ASK", empty when
// no frame matches); velk.name and velk.number (as the frame list numbers
// it), once for every matching frame; velk.direction "Transmission" or "Reception" from the
// packet's flags; velk.header, velk.segment, velk.tail, velk.bcc the bytes of each part of a
// matching frame; velk.data the bytes when none matches, with the nearest miss as expert info
// (velk.no_frame). As in the replay, frames are tried by direction (Send for outbound, Receive for
// inbound packets) when the interface's description names a module of version 3 or later, and all
// of them otherwise; a capture of the other channel is matched against none.
//
// Every text of the document goes into the script as a Lua string literal
// whose bytes other than plain printable ASCII are decimal escapes, so no
// name, however odd, changes what the script does.

#include <string>
#include <string_view>

#include "document/frame_document.h"

namespace velk {

// source: what the script says it was made from (a file name), any bytes.
std::string BuildLuaDissector(const Image& document, std::string_view source);

// s as a Lua string literal: "..." with ", \ and every byte outside 0x20..0x7E
// as \ddd.
std::string LuaStringLiteral(std::string_view s);

}  // namespace velk
