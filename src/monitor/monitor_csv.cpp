/*
 * Builds the monitor's rows as CSV in memory and writes them in one go. CheckMonitorRowsToSave
 * comes before the file name is chosen, SaveMonitorCsv after it; the latter goes through
 * WriteMonitorCsv to BuildMonitorCsv and tells the user of a failure. The cells take their text
 * from GetCellText, so the file reads like the list, and go through AppendCell, which quotes and
 * guards them.
 */
#include "monitor/monitor_csv.h"

#include "monitor/monitor_cell_text.h"
#include "platform/safe_save.h"
#include "res/string_table.h"

namespace velk {

namespace {

void Append(std::vector<uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

constexpr std::string_view kCrLf = "\r\n";

bool NeedsFormulaGuard(std::string_view text) {
    return !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
}

bool NeedsQuotes(std::string_view text) {
    return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

void AppendCell(std::vector<uint8_t>& out, std::string_view text) {
    // Both tests look at the text as given, before anything is added. The ' goes inside the quotes
    // so that it belongs to the cell: =1,2 becomes "'=1,2".
    const bool guard = NeedsFormulaGuard(text);
    const bool quote = NeedsQuotes(text);
    if (quote)
        out.push_back('"');
    if (guard)
        out.push_back('\'');
    if (!quote) {
        Append(out, text);
        return;
    }
    for (char c : text) {
        // A quote inside a quoted cell is written twice, or it would end the cell early: a"b
        // becomes "a""b".
        if (c == '"')
            out.push_back('"');
        out.push_back(static_cast<uint8_t>(c));
    }
    out.push_back('"');
}

}  // namespace

std::string CsvCell(std::string_view text) {
    std::vector<uint8_t> out;
    AppendCell(out, text);
    return std::string(out.begin(), out.end());
}

std::vector<uint8_t> BuildMonitorCsv(const MonitorRecordStore& store, int moduleVersion,
                                     bool hexSelected, const MonitorFrameColumn& frameColumn) {
    std::vector<uint8_t> out;
    // A row of 512 bytes in hex is about 1600 characters.
    out.reserve(128 + static_cast<size_t>(store.GetCount()) *
                          (64 + 3 * static_cast<size_t>(MonitorRecord::kMaxData)));
    Append(out, res::LoadString(res::str::kFrameMonitor));
    Append(out, kCrLf);
    Append(out, kCrLf);
    // This string already holds the commas between the column names. It is appended raw, since
    // AppendCell would quote it into a single cell.
    Append(out, res::LoadString(res::str::kCsvHeader));
    if (frameColumn)
        Append(out, ",Frame");
    Append(out, kCrLf);
    MonitorRecord record;
    for (int32_t row = 0; row < store.GetCount(); ++row) {
        store.Get(row, record.bytes.data(), MonitorRecord::kSize);
        for (int column = 0; column < kMonitorColumnCount; ++column) {
            AppendCell(out, GetCellText(record, column, moduleVersion, hexSelected));
            // The last cell gets a comma too, so a row has one more than the header line.
            out.push_back(',');
        }
        if (frameColumn) {
            AppendCell(out, frameColumn(record));
            out.push_back(',');
        }
        Append(out, kCrLf);
    }
    // The zero byte counts in out.size(), so WriteMonitorCsv writes it to the file as well.
    out.push_back(0x00);
    return out;
}

bool WriteMonitorCsv(const std::string& path, const MonitorRecordStore& store, int moduleVersion,
                     bool hexSelected) {
    // No frame column is passed, so files saved this way have five columns; the sixth is there
    // only for direct callers of BuildMonitorCsv.
    const std::vector<uint8_t> bytes = BuildMonitorCsv(store, moduleVersion, hexSelected);
    return static_cast<bool>(WriteFileReplacing(path, bytes.data(), bytes.size()));
}

std::string MonitorCsvWriteFailedText(const std::string& path) {
    return "The monitor data could not be saved to " + path +
           ".\nThe collected frames are kept; save them under another name.";
}

bool CheckMonitorRowsToSave(platform::Shell& shell, platform::WindowRef owner,
                            const MonitorRecordStore& store) {
    if (store.GetCount() > 0)
        return true;
    shell.Message(owner, res::LoadString(res::str::kNoDataToSave), std::nullopt,
                  platform::Icon::None, platform::Buttons::Ok);
    return false;
}

bool SaveMonitorCsv(platform::Shell& shell, platform::WindowRef owner, const std::string& path,
                    const MonitorRecordStore& store, int moduleVersion, bool hexSelected) {
    // The message is shown only on failure; a successful save returns silently.
    if (WriteMonitorCsv(path, store, moduleVersion, hexSelected))
        return true;
    shell.Message(owner, MonitorCsvWriteFailedText(path), std::nullopt, platform::Icon::Warning,
                  platform::Buttons::Ok);
    return false;
}

}  // namespace velk
