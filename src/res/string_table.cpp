/*
 * Turns a numeric id into its fixed English text. LoadString searches a table that is built once
 * and hands back the matching text or an empty string, so a caller has no null to test for. The
 * ids leave gaps, such as 8 to 10, and an id in a gap reads the same as one that is out of range.
 */
#include "res/string_table.h"

#include <map>

namespace velk::res {

const char* LoadString(int id) {
    // Being a function static, the map is filled on the first call, and C++ guards that step when
    // threads race. Keys must be unique: the map keeps one entry per id and drops a duplicate
    // without an error.
    static const std::map<int, const char*> table = {
        {1, "Form"},
        {2, "Process Result"},
        {3, "Size"},
        {4, "Time"},
        {5, "Frame Editor"},
        {6, "Transmission"},
        {7, "Reception"},
        {11, "Modebus Master"},
        {15, "Unknown"},
        {21, "Frame Monitor is stoped caused by Receiving Buffer Overflow."},
        {22, "No data to save"},
        {23, "Frame Monitor"},
        {24, "Text File(*.csv)|*.csv|All File(*.*)|*.*||"},
        {25, "Form,Process Result,Size,Time,Frame Monitor"},
        {26, "Sorvel Master"},
        {27, "Sorvel Slave"},
        {28, "User defined"},
        {30, "Loader"},
        {31, "Modem"},
        {32, "Remote Modem"},
        {34, "Communication Error"},
        {35, "No Reponse"},
        {36, "BCC is Invalid."},
        {37, "No EOT"},
        {38, "NAK occurred. Check Communication Channel and Slot Number."},
        {39, "Code is incorrect. Please re-access."},
        {40, "Stop Link End."},
        {41, "Stop Link"},
        {42, "No Memory."},
        {43, "System Error"},
        {44, "Timeset is supplied from Velk I/F Module V3.0."},
        {45, "57600bps and 115200bps is supported from Velk I/F Module V3.0."},
        {46, "OS Download is available from Velk I/F Module V3.0."},
        {47, "Version Error"},
        {50, "Over 57600bps is supported from Velk I/F Module V3.0."},
        {51, "Loopback complete."},
        {52, "Loopback failed."},
        {53, "Loopback"},
        {54, "Write Library failed."},
        {55, "Monitor is ended by Communication Module."},
        {56, "Start Link End."},
        {57, "Start Link"},
        {58, "Unknown Response."},
        {59, "File path length exceeds max length. (maximum 128 words)"},
        {60, "Frame file save error."},
        {61, "Unsupported PLC."},
        {62, "Serial Timeout."},
    };
    auto it = table.find(id);
    // Both results are string literals, which live as long as the program, so nobody frees them.
    // Id 30 gives "Loader", while id 29 gives "".
    return it == table.end() ? "" : it->second;
}

}  // namespace velk::res
