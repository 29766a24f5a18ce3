#pragma once

// velk-plc-sim for a Windows test under wine: the Linux simulator, started on
// the Unix side with its pty linked as $WINEPREFIX/dosdevices/comN, so that
// \\.\COMn is the pty. Wine starts a Unix program given by its Z: path, but
// hands back no handle for it: the simulator writes its process id to a file,
// and a stop or kill goes through /bin/sh as well.
//
//   VELK_PLC_SIM   the Unix path of velk-plc-sim (a Linux build's)
//   WINEPREFIX     the prefix wine runs in (wine-run always sets it)

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/temp_folder.h"
#include "platform/win32_text.h"

namespace velk::test {

// Whether this process runs under wine.
inline bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class WineSimProcess {
  public:
    // com: "COM12"; args: the simulator's options beyond --link.
    WineSimProcess(std::string com, std::vector<std::string> args) : com_(std::move(com)) {
        const char* sim = std::getenv("VELK_PLC_SIM");
        const char* prefix = std::getenv("WINEPREFIX");
        if (!UnderWine() || !sim || !*sim || !prefix || !*prefix) {
            error_ = "needs wine, WINEPREFIX and VELK_PLC_SIM (the Unix path of velk-plc-sim)";
            return;
        }
        std::string lower;
        for (char c : com_)
            lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        link_ = std::string(prefix) + "/dosdevices/" + lower;
        auto folder = platform::MakePrivateTempFolder("velk-wine-sim-", &error_);
        if (!folder)
            return;
        folder_ = *folder;
        const std::string unixFolder = UnixName(folder_.wstring());
        if (unixFolder.empty()) {
            error_ = "no Unix name for the temp folder";
            return;
        }
        // The shell becomes the simulator (exec), so $$ is its process id;
        // a helper notes when its link names the pty (wine stats no devices).
        const std::string link = "'" + link_ + "'";
        std::string command = "rm -f " + link + "; echo $$ > '" + unixFolder +
                              "/pid'; (i=0; while [ ! -e " + link +
                              " ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done; touch '" +
                              unixFolder + "/ready') & exec '" + sim + "' --link " + link;
        for (const std::string& a : args)
            command += " '" + a + "'";
        command += " > /dev/null 2> '" + unixFolder + "/err'";
        if (!RunUnix(command)) {
            error_ = "/bin/sh could not be started";
            return;
        }
        // Ready once the pid is written and the link names a live pty.
        for (int i = 0; i < 500 && !Ready(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!Ready()) {
            std::ifstream err(folder_ / "err");
            std::string said((std::istreambuf_iterator<char>(err)),
                             std::istreambuf_iterator<char>());
            error_ = "velk-plc-sim did not come up on " + link_ + " (pid " +
                     (pid_.empty() ? "none" : pid_) + "; it said: " + said + ")";
        }
    }

    ~WineSimProcess() {
        if (!pid_.empty()) {
            // SIGTERM: the simulator removes its link; a killed one leaves it
            // dangling. Done only once the link is gone, so that the next
            // simulator's link is never taken for this one's.
            const std::filesystem::path done = folder_ / "stopped";
            RunUnix("kill -TERM " + pid_ + " 2>/dev/null; i=0; while [ -e '" + link_ +
                    "' ] && [ $i -lt 200 ]; do sleep 0.01; i=$((i+1)); done; rm -f '" + link_ +
                    "'; touch '" + UnixName(done.wstring()) + "'");
            for (int i = 0; i < 1500 && !std::filesystem::exists(done); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::error_code ec;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ec);
    }
    WineSimProcess(const WineSimProcess&) = delete;
    WineSimProcess& operator=(const WineSimProcess&) = delete;

    // Empty when the simulator serves; otherwise why not.
    const std::string& Error() const { return error_; }

    // How often text stands in what the simulator wrote to stderr (its
    // --verbose log).
    int LogCount(const std::string& text) const {
        std::ifstream in(folder_ / "err", std::ios::binary);
        const std::string log((std::istreambuf_iterator<char>(in)), {});
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }

    // SIGKILL: the process ends at once and its pty closes, as a pulled
    // adapter goes. Returns once the signal has been sent.
    bool Kill() {
        if (pid_.empty())
            return false;
        const std::filesystem::path done = folder_ / "killed";
        RunUnix("kill -KILL " + pid_ + "; touch '" + UnixName(done.wstring()) + "'");
        for (int i = 0; i < 500; ++i) {
            if (std::filesystem::exists(done))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Stops (SIGSTOP) or resumes (SIGCONT) the simulator: a device that
    // stops answering and reading, with its line still there. Returns once
    // the signal has been sent.
    bool Pause(bool stop) {
        if (pid_.empty())
            return false;
        const std::filesystem::path done = folder_ / (stop ? "stopped-sig" : "continued-sig");
        std::error_code ec;
        std::filesystem::remove(done, ec);
        RunUnix(std::string("kill -") + (stop ? "STOP " : "CONT ") + pid_ + "; touch '" +
                UnixName(done.wstring()) + "'");
        for (int i = 0; i < 500; ++i) {
            if (std::filesystem::exists(done))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

  private:
    static bool RunUnix(const std::string& script) {
        std::wstring line = L"Z:\\bin\\sh -c \"" + platform::WideFromUtf8(script) + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                            &pi))
            return false;
        // Wine gives no usable handles for a Unix process.
        return true;
    }

    static std::string UnixName(const std::wstring& windows) {
        using UnixFileName = char*(CDECL*)(const WCHAR*);
        auto convert = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        if (!convert)
            return {};
        char* unix = convert(windows.c_str());
        if (!unix)
            return {};
        std::string name = unix;
        HeapFree(GetProcessHeap(), 0, unix);
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        return name;
    }

    bool Ready() {
        if (pid_.empty()) {
            std::ifstream in(folder_ / "pid");
            std::string pid;
            if (!(in >> pid))
                return false;
            pid_ = pid;
        }
        std::error_code ec;
        return std::filesystem::exists(folder_ / "ready", ec) &&
               std::filesystem::exists(folder_ / "err", ec);
    }

    std::string com_;
    std::string link_;
    std::filesystem::path folder_;
    std::string pid_;
    std::string error_;
};

}  // namespace velk::test
