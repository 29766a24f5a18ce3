/*
 * Gives document tests a freshly reset DocumentState, a recording shell and a temporary program
 * folder, with helpers to edit frames and to read or write whole files. A test takes a record with
 * Frame or Named, changes it, and stores it with SetFrame; until then the working image does not
 * have the change.
 */
#pragma once

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "document/document_state.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

namespace velk::test {

// A fresh document state with a new document and a temp folder as program
// folder; portIndex stands for the connection's PortIndex.
struct DocumentFixture {
    RecordingShell shell;
    DocumentState doc;
    int32_t portIndex = 0;
    TempDir dir;

    DocumentFixture() {
        doc.folders.programFolder = dir.path().string();
        ResetToDefaults(doc);
        Revert(doc);
    }

    FrameRecord Frame(int n) const { return FrameRecord::From(doc.document.working, n); }
    void SetFrame(int n, const FrameRecord& r) { r.StoreTo(doc.document.working, n); }

    // A defined frame: name, Send, no segments.
    FrameRecord Named(int n, const std::string& name) {
        FrameRecord r = Frame(n);
        r.SetName(name);
        SetFrame(n, r);
        return r;
    }

    // Binary mode keeps the bytes exact. A file that cannot be opened gives an empty vector.
    static std::vector<uint8_t> ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
};

// The size is stored as given and not taken from the data: "SD1" may go with size 10. At most 32
// bytes of data are copied.
inline void SetSegment(FrameRecord& r, int k, SegmentType type, const std::string& data,
                       uint16_t size) {
    r.SetSegmentType(k, type);
    // Cleared first, so shorter data is followed by zeros and not by remains of earlier content.
    std::memset(r.SegmentData(k), 0, kSegmentDataSize);
    std::memcpy(r.SegmentData(k), data.data(), std::min<size_t>(data.size(), 32));
    r.SetSegmentSize(k, size);
}

}  // namespace velk::test
