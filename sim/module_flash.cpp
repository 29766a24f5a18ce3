/*
 * Carries out the module's flash and mode requests, which arrive as block writes, on the state in
 * ModuleState::flash. StartFlashWrite can refuse a write early, CommitFlashWrite acts on its data
 * and CancelFlashWrite forgets what a dropped write relied on; an empty optional from the first
 * two leaves the write to the caller. Some requests span two transfers: a command to area 11
 * leaves an answer that TakeFlashReply gives out for area 22, or announces a library to be written
 * to 22, and an OS header to 88 must precede its image to 77.
 */
#include "sim/module_flash.h"

#include <algorithm>
#include <cstdio>

#include "sim/plc_simulator.h"

namespace velk::sim {

namespace {

constexpr int kAreaCommand = 11;
constexpr int kAreaReply = 22;
constexpr int kAreaOsImage = 77;
constexpr int kAreaOsHeader = 88;
constexpr size_t kCommandAt = 32;
constexpr size_t kMaxFlashBytes = 4u << 20;
constexpr size_t kDescriptionAt = 22;  // in the library file and in the flash answer
constexpr size_t kLibraryDescriptionMax = 42;

// Switch positions 0..7: RS-232C mode, RS-422 mode, channel setting.
constexpr uint8_t kFixedModes[8][3] = {
    {0, 0, 0}, {1, 1, 0}, {0, 0, 1}, {1, 1, 1}, {0, 1, 1}, {1, 0, 1}, {3, 0, 1}, {3, 1, 1},
};

Response Refuse(uint8_t code = kNakBadRequest) {
    return Response::Nak(code);
}

bool IsCommandBlock(const std::vector<uint8_t>& d) {
    // The size test comes first, so the 32 leading zeros and the code at index 32 are there to be
    // read. A block that fails one of these tests counts as ordinary data for area 11, not as a
    // bad command.
    if (d.size() != 34 && d.size() != 36 && d.size() != 38)
        return false;
    if (!std::all_of(d.begin(), d.begin() + kCommandAt, [](uint8_t b) { return b == 0; }))
        return false;
    const uint8_t sub = d[kCommandAt];
    return sub >= 0xF1 && sub <= 0xF4;
}

// Whether a module of this major version runs the mode.
bool RunsMode(int major, uint8_t code) {
    if (code == 2)
        return major != 3;
    if (code == 4 || code == 5)
        return major == 3;
    return true;
}

// The RS-422 mode is checked only with setting 1; otherwise it is stored as sent. On major version
// 3, for example, RS-232C mode 4 passes and mode 2 is refused.
Response WriteOperationMode(ModuleState& m, const std::vector<uint8_t>& d) {
    if (d.size() != 38)
        return Refuse();
    const uint8_t location = d[33], rs232 = d[34], rs422 = d[35], setting = d[36];
    const int major = MajorVersion(m.version);
    const bool standAlone = setting == 1;
    if (location > 1 || rs232 > 5 || setting > 1 || d[37] != 0)
        return Refuse();
    if (standAlone && (rs422 > 5 || rs422 == 3))
        return Refuse();
    if (!RunsMode(major, rs232) || (standAlone && !RunsMode(major, rs422)))
        return Refuse();
    // Tested last, so a malformed block gets the bad-request code in whatever switch position.
    if (m.flash.modeSwitch != kModeSwitchOnline)
        return Refuse(kNakNotOnline);
    m.flash.operationMode = {location, rs232, rs422, setting};
    return Response::Ack();
}

Response ReadOperationMode(ModuleState& m, const std::vector<uint8_t>& d) {
    if (d.size() != 34 || d[33] > 1)
        return Refuse();
    const auto& rec = m.flash.operationMode;
    std::vector<uint8_t> answer = {rec[1], rec[2], rec[3],
                                   static_cast<uint8_t>(m.flash.modeSwitch)};
    // Positions 0 to 7 fix the modes and hide the stored ones: position 6 answers 3, 0, 1, 6.
    // Other positions answer with the stored record.
    if (m.flash.modeSwitch >= 0 && m.flash.modeSwitch < 8)
        std::copy_n(kFixedModes[m.flash.modeSwitch], 3, answer.begin());
    m.flash.reply = std::move(answer);
    return Response::Ack();
}

// 22 bytes (what is asked, the kind byte or major version, the size and CRC,
// little-endian), the description and its 0, in one block.
std::vector<uint8_t> FlashAnswer(uint8_t kind, uint8_t info, uint32_t size, uint16_t crc,
                                 const std::string& description) {
    // One byte is kept for the closing 0, and a longer description is cut. The vector starts as
    // zeros, which supplies that 0 and bytes 8 to 21.
    const size_t room = kFlashReplyMaxBytes - kDescriptionAt - 1;
    const size_t shown = std::min(description.size(), room);
    std::vector<uint8_t> a(kDescriptionAt + shown + 1, 0);
    a[0] = kind;
    a[1] = info;
    for (int i = 0; i < 4; ++i)
        a[2 + i] = static_cast<uint8_t>(size >> (8 * i));
    a[6] = static_cast<uint8_t>(crc & 0xFF);
    a[7] = static_cast<uint8_t>(crc >> 8);
    std::copy_n(description.begin(), shown, a.begin() + static_cast<long>(kDescriptionAt));
    return a;
}

Response ReadFlashInfo(ModuleState& m, const std::vector<uint8_t>& d) {
    if (d.size() != 34)
        return Refuse();
    const ModuleFlash& f = m.flash;
    if (d[33] == 1) {
        m.flash.reply =
            f.library ? FlashAnswer(1, f.library->kindByte,
                                    static_cast<uint32_t>(f.library->bytes.size()),
                                    ModuleCrc16(f.library->bytes.data(), f.library->bytes.size()),
                                    f.library->description)
                      : FlashAnswer(1, 0, 0, 0, "");
        return Response::Ack();
    }
    if (d[33] == 2) {
        const int major = MajorVersion(m.version);
        // MajorVersion gives -1 for a version it cannot read, which is sent as 0.
        m.flash.reply = FlashAnswer(2, static_cast<uint8_t>(major < 0 ? 0 : major),
                                    f.os ? static_cast<uint32_t>(f.os->image.size()) : 0,
                                    f.os ? f.os->crc : 0, OsDescription(m));
        return Response::Ack();
    }
    return Refuse();
}

Response ModuleCommand(ModuleState& m, const std::vector<uint8_t>& d) {
    // A new command replaces an answer nobody read and a library not sent.
    m.flash.reply.reset();
    switch (d[kCommandAt]) {
        case 0xF1:
            return WriteOperationMode(m, d);
        case 0xF2:
            return ReadOperationMode(m, d);
        case 0xF3:
            // Cleared before the size test, so a malformed F3 also withdraws the announcement
            // before it.
            m.flash.libraryInfo.reset();
            if (d.size() != 36)
                return Refuse();
            m.flash.libraryInfo = {d[33], static_cast<uint16_t>(d[34] | d[35] << 8)};
            return Response::Ack();
        // Only F4 gets here, since IsCommandBlock passes F1 to F4 alone.
        default:
            return ReadFlashInfo(m, d);
    }
}

Response KeepLibrary(ModuleState& m, std::vector<uint8_t>& data) {
    // Copied out, then cleared: one announcement serves one write, accepted or not.
    const auto [kind, size] = *m.flash.libraryInfo;
    m.flash.libraryInfo.reset();
    // The announced size has 16 bits, so just the low 16 bits are compared: 0x12345 bytes match an
    // announced 0x2345.
    if ((data.size() & 0xFFFF) != size)
        return Refuse();
    StoredLibrary lib;
    lib.kindByte = kind;
    // The description ends at its first 0 or after 42 bytes; data of 22 bytes or fewer has none.
    // It must be copied before data is moved away below.
    if (data.size() > kDescriptionAt) {
        const auto begin = data.begin() + static_cast<long>(kDescriptionAt);
        const auto limit = begin + static_cast<long>(std::min(data.size() - kDescriptionAt,
                                                              kLibraryDescriptionMax));
        lib.description.assign(begin, std::find(begin, limit, uint8_t{0}));
    }
    lib.bytes = std::move(data);
    m.flash.library = std::move(lib);
    return Response::Ack();
}

Response KeepOs(ModuleState& m, std::vector<uint8_t>& image) {
    if (!m.flash.osHeader)
        return Refuse();
    // h refers into osHeader, so both values are read before the reset. The header is spent even
    // when the image is refused, and a new try must send it again.
    const auto& h = *m.flash.osHeader;
    const uint16_t crc = static_cast<uint16_t>(h[0] | h[1] << 8);
    const uint32_t length = static_cast<uint32_t>(h[2]) | static_cast<uint32_t>(h[3]) << 8 |
                            static_cast<uint32_t>(h[4]) << 16 | static_cast<uint32_t>(h[5]) << 24;
    m.flash.osHeader.reset();
    if (image.size() != length || ModuleCrc16(image.data(), image.size()) != crc) {
        ++m.flash.osRefusals;
        return Refuse();
    }
    m.flash.os = StoredOs{std::move(image), crc};
    ++m.flash.osDownloads;
    return Response::Ack();
}

}  // namespace

int MajorVersion(std::string_view text) {
    // Only the first V counts and a digit must follow it: V3.1 gives 3. The limit on major stops a
    // long run of digits before it can overflow.
    const size_t v = text.find('V');
    if (v == std::string_view::npos || v + 1 >= text.size() || text[v + 1] < '0' ||
        text[v + 1] > '9')
        return -1;
    int major = 0;
    for (size_t i = v + 1; i < text.size() && text[i] >= '0' && text[i] <= '9' && major < 1000; ++i)
        major = major * 10 + (text[i] - '0');
    return major;
}

std::string OsDescription(const ModuleState& m) {
    if (!m.flash.os)
        return "Velk I/F OS " + m.version;
    char text[64];
    std::snprintf(text, sizeof text, "OS download: %zu bytes, CRC %04X", m.flash.os->image.size(),
                  m.flash.os->crc);
    return text;
}

uint16_t ModuleCrc16(const uint8_t* data, size_t n) {
    // The reflected CRC-16 with polynomial 0xA001 and start value 0xFFFF, lowest bit first; no
    // data gives 0xFFFF.
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

std::optional<Response> StartFlashWrite(ModuleState& m, int area) {
    if (area != kAreaOsHeader && area != kAreaOsImage)
        return std::nullopt;
    if (MajorVersion(m.version) != 3)
        return Refuse();
    if (area == kAreaOsImage && !m.flash.osHeader)
        return Refuse();
    return std::nullopt;
}

std::optional<Response> CommitFlashWrite(ModuleState& m, int area, std::vector<uint8_t>& data) {
    switch (area) {
        case kAreaCommand:
            if (!IsCommandBlock(data))
                return std::nullopt;
            return ModuleCommand(m, data);
        case kAreaReply:
            if (!m.flash.libraryInfo)
                return std::nullopt;
            return KeepLibrary(m, data);
        case kAreaOsHeader:
            // Dropped first, so a header of the wrong size also ends the one before it.
            m.flash.osHeader.reset();
            if (data.size() != 6)
                return Refuse();
            m.flash.osHeader.emplace();
            std::copy_n(data.begin(), 6, m.flash.osHeader->begin());
            return Response::Ack();
        case kAreaOsImage:
            return KeepOs(m, data);
        default:
            return std::nullopt;
    }
}

// Cancelling either OS area drops the header, so a new try starts with the header again; a library
// or OS already stored stays.
void CancelFlashWrite(ModuleState& m, int area) {
    if (area == kAreaReply)
        m.flash.libraryInfo.reset();
    if (area == kAreaOsHeader || area == kAreaOsImage)
        m.flash.osHeader.reset();
}

size_t FlashWriteLimit(const ModuleState& m, int area, size_t otherwise) {
    if (area == kAreaOsHeader || area == kAreaOsImage)
        return kMaxFlashBytes;
    // Area 22 gets the large limit only while a library is announced.
    if (area == kAreaReply && m.flash.libraryInfo)
        return kMaxFlashBytes;
    return otherwise;
}

std::optional<std::vector<uint8_t>> TakeFlashReply(ModuleState& m, int area) {
    if (area != kAreaReply || !m.flash.reply)
        return std::nullopt;
    std::optional<std::vector<uint8_t>> reply = std::move(m.flash.reply);
    // A moved-from optional still counts as holding a value; without the reset a second read would
    // get an emptied answer instead of nullopt.
    m.flash.reply.reset();
    return reply;
}

}  // namespace velk::sim
