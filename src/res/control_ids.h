#pragma once

// The control ids of the dialog templates, written once: the templates in
// res/ and the dialog code both use these names.

#include <array>

namespace velk {

// Control ids of the panel (template "FrEditor").
namespace panel_id {
inline constexpr int kRs232Side = 611;
inline constexpr int kRs422Side = 612;
inline constexpr int kStation = 184;
inline constexpr int kType = 173;
inline constexpr int kInitCommandLabel = 189;
inline constexpr int kInitCommand = 188;
inline constexpr int kBaudrate = 152;
inline constexpr int kDataBit = 153;
inline constexpr int kParity = 154;
inline constexpr int kStopBit = 155;
inline constexpr int kMonitor4x32 = 172;
inline constexpr int kMonitor16x20 = 174;
inline constexpr int kResponseWait = 180;
inline constexpr int kDelayTime = 181;
inline constexpr int kCharWait = 182;
inline constexpr int kFrameList = 167;
inline constexpr int kTxRx = 168;
inline constexpr int kHeader = 169;
inline constexpr int kFirstSegment = 156;  // 156..163
inline constexpr int kTailer = 170;
inline constexpr int kBcc = 171;
inline constexpr int kStatusLine = 176;
}  // namespace panel_id

// Ids of the "SgEditor" template.
namespace sg {
inline constexpr int kName = 200;
inline constexpr int kDirection = 201;
inline constexpr int kImmediateResponse = 202;
inline constexpr int kHeader = 203;
inline constexpr int kImmediateLabel = 210;
inline constexpr int kTail = 280;
inline constexpr int kBccSetting = 281;
inline constexpr int kOk = 282;
inline constexpr int kCancel = 283;
inline constexpr int kControlWord = 284;
// Segment s = 1..8.
constexpr int TypeList(int s) {
    return 194 + 10 * s;
}
constexpr int SizeLabel(int s) {
    return 195 + 10 * s;
}
constexpr int Data(int s) {
    return 196 + 10 * s;
}
constexpr int FirstOption(int s) {
    return 197 + 10 * s;
}  // "HEX" / "Convert"
constexpr int SecondOption(int s) {
    return 198 + 10 * s;
}  // "ASCII" / "None"
constexpr int Size(int s) {
    return 199 + 10 * s;
}
inline constexpr std::array<int, 8> kGroupBoxes = {101, 102, 109, 115, 121, 128, 134, 140};
}  // namespace sg

namespace bccdlg {
inline constexpr int kAscii = 801;
inline constexpr int kHex = 802;
inline constexpr int kRange = 811;
inline constexpr int kComplement = 812;
inline constexpr int kMask = 814;
inline constexpr int kRangeLabel = 813;
inline constexpr int kMaskLabel = 815;
inline constexpr int kDataTypeGroup = 101;
inline constexpr int kRuleGroup = 102;
// Rule buttons 803..810 for rules 1..8.
inline constexpr int kRuleButtonFirst = 803;
constexpr int RuleButton(int rule) {
    return kRuleButtonFirst + rule - 1;
}
}  // namespace bccdlg

namespace commread {
inline constexpr int kSlotList = 301;
inline constexpr int kRs232 = 302;
inline constexpr int kRs422 = 303;
inline constexpr int kTypeGroup = 314;
inline constexpr int kBasicParameters = 305;
inline constexpr int kFrames = 306;
inline constexpr int kAll = 307;
inline constexpr int kAction = 311;
inline constexpr int kClose = 312;
}  // namespace commread

// The verify result: what was compared, and the fields that differ.
namespace verify_id {
inline constexpr int kSummary = 321;
inline constexpr int kDifferences = 322;
inline constexpr int kClose = 1;
}  // namespace verify_id

// File > Check Frames: what in the frames cannot work on the line.
namespace check_frames_id {
inline constexpr int kSummary = 361;
inline constexpr int kFindings = 362;
inline constexpr int kEdit = 363;
inline constexpr int kClose = 1;
}  // namespace check_frames_id

namespace linkctl {
inline constexpr int kSlotList = 340;
inline constexpr int kTypeGroup = 103;
inline constexpr int kRunRs232 = 341;
inline constexpr int kRunRs422 = 342;
inline constexpr int kRun = 343;
inline constexpr int kStop = 344;
inline constexpr int kRunClose = 345;
inline constexpr int kTestRs232 = 351;
inline constexpr int kTestRs422 = 352;
inline constexpr int kTest = 353;
inline constexpr int kTestClose = 354;
}  // namespace linkctl

// "COMOSDOWN" and the flash-write waiting dialog (template 908).
namespace osdown_id {
inline constexpr int kSlotList = 315;
inline constexpr int kDownload = 318;
inline constexpr int kClose = 319;
inline constexpr int kWaitProgress = 909;
}  // namespace osdown_id

// "DLGWRITELIB" and "DLGSYSINFO" (Write with id 1, Read with id 1, Close 2).
namespace flash_id {
inline constexpr int kFile = 831;
inline constexpr int kDescription = 832;
inline constexpr int kSlotList = 833;
inline constexpr int kLibrary = 834;
inline constexpr int kOs = 835;
}  // namespace flash_id

// "DLGSETMODE" besides its mode buttons (845..850 RS-232C, 851..855 RS-422).
namespace set_mode_id {
inline constexpr int kSlotList = 833;
inline constexpr int kStandAlone = 843;
inline constexpr int kInterlock = 844;
inline constexpr int kRs232Group = 905;
inline constexpr int kChannelGroup = 906;
inline constexpr int kStatusFrame = 907;
inline constexpr int kRs422Group = 858;
inline constexpr int kLocationList = 859;
inline constexpr int kStatusLine = 860;
inline constexpr int kWrite = 856;
inline constexpr int kRead = 857;
}  // namespace set_mode_id

namespace port_id {
inline constexpr int kStandAlone = 1106;
inline constexpr int kRedundancy = 1107;
inline constexpr int kPlcGroup = 1108;
inline constexpr int kUsb = 1109;
inline constexpr int kComList = 1110;
inline constexpr int kCom = 1111;
// A port beyond COM 1..8 and USB: the radio button and the ports' list.
inline constexpr int kOther = 1112;
inline constexpr int kOtherList = 1113;
// The network port: its radio button and its address (ids apart from the
// COM row's, which may grow).
inline constexpr int kNetwork = 1130;
inline constexpr int kNetworkAddress = 1131;
}  // namespace port_id

// Ids of the block transfers' progress window (template "WorkingState").
namespace progress_id {
inline constexpr int kStatus = 800;
inline constexpr int kRate = 802;
inline constexpr int kCancel = 803;
}  // namespace progress_id

namespace sel_cpu_id {
inline constexpr int kCpuA = 1201;
inline constexpr int kCpuB = 1202;
inline constexpr int kCpuGroup = 1203;
}  // namespace sel_cpu_id

namespace monitor_gate_id {
inline constexpr int kSlotList = 707;
inline constexpr int kRs232c = 708;
inline constexpr int kRs422 = 709;
}  // namespace monitor_gate_id

// Ids of the frame monitor (template 430).
namespace monitor_id {
inline constexpr int kSlotNumber = 3111;
inline constexpr int kBaseNumber = 3112;
inline constexpr int kChannel = 3031;
inline constexpr int kHex = 3006;
inline constexpr int kAscii = 3010;
inline constexpr int kFrameList = 3027;
inline constexpr int kDetails = 3004;
inline constexpr int kPause = 3015;
inline constexpr int kStop = 3624;
inline constexpr int kFileSave = 3561;
// Added to the window: the capture save, the find bar, the direction filter
// and the row count.
inline constexpr int kSaveCapture = 3562;
inline constexpr int kFindText = 3563;
inline constexpr int kFindNext = 3564;
inline constexpr int kDirectionFilter = 3565;
inline constexpr int kRowCount = 3566;
// Added too: riding out a lost line, its status, and the statistics view.
inline constexpr int kReconnect = 3567;
inline constexpr int kLineStatus = 3568;
inline constexpr int kStatistics = 3569;
}  // namespace monitor_id

// "MONSTATS": the monitor's statistics view.
namespace monitor_stats_id {
inline constexpr int kSummary = 3580;
inline constexpr int kTable = 3581;
inline constexpr int kMisses = 3582;
inline constexpr int kPlot = 3583;
}  // namespace monitor_stats_id

}  // namespace velk
