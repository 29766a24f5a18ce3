/*
 * Reads the COM port names from the registry's SERIALCOMM key, keeps each number above 8 once, and
 * returns the names in numeric order; the folder argument plays no part.
 */
#include "port/serial_port_list.h"

#include <windows.h>

#include <algorithm>

namespace velk {

std::vector<std::string> ListOtherSerialPorts(const std::string&) {
    std::vector<int> numbers;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return {};
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        wchar_t data[64];
        // One character is held back for the terminator, which registry data may lack: of 64 at
        // most 63 are filled, so index 63 is still inside.
        DWORD dataBytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG r = RegEnumValueW(key, i, name, &nameLength, nullptr, &type,
                                     reinterpret_cast<BYTE*>(data), &dataBytes);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != ERROR_SUCCESS || type != REG_SZ)
            continue;
        data[dataBytes / sizeof(wchar_t)] = 0;
        // "COM12": the system's name of the port.
        if (_wcsnicmp(data, L"COM", 3) != 0)
            continue;
        // No digits after COM give 0, which the test below drops.
        const int n = _wtoi(data + 3);
        if (n > 8 && std::find(numbers.begin(), numbers.end(), n) == numbers.end())
            numbers.push_back(n);
    }
    RegCloseKey(key);
    // Sorted as numbers, so COM9 comes before COM10.
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::string> ports;
    for (int n : numbers)
        ports.push_back("COM" + std::to_string(n));
    return ports;
}

}  // namespace velk
