#pragma once
// Command ids of the menus, accelerators and toolbar.
namespace nx::cmd {
enum : int {
    SaveWorkspace = 32849,
    LoadWorkspace = 32850,
    DefaultSetup = 32853,
    ExportCsv = 32783,
    ExportTxt = 32784,
    ExportBmp = 32785,
    PrintSetup = 57606,
    Print = 57607,
    PrintDirect = 57608,
    PrintPreview = 57609,
    AppExit = 57665,

    ViewToolbar = 59392,
    ViewStatusBar = 59393,
    ControlWindow = 150,
    ShowMeasure = 149,
    ShowGrid = 32821,
    ShowMark = 32823,
    ShowTrigger = 32822,
    BackgroundColor = 32812,
    LookDefault = 210,
    LookSky = 208,
    LookBlue = 215,
    LookAqua = 218,
    LookBlack = 216,
    LookSilver = 217,

    SignalNameSetup = 32773,
    BusSetup = 32774,
    TriggerSetup = 32775,

    ScrollFirst = 32776,
    ScrollTrigger = 32777,
    ScrollLast = 32779,
    ScrollMark1 = 32810,
    ScrollMark2 = 32811,
    ScrollToMarkFirst = 10001,
    NewMark = 32780,
    DeleteMark = 32820,
    MarkProperty = 32824,
    NewMeasurement = 32781,
    ZoomIn = 32786,
    ZoomOut = 32787,
    ZoomAll = 32788,
    PluginManager = 32825,
    PluginI2c = 32841,
    PluginUart = 32842,
    PluginSpi = 32843,

    HelpContents = 32782,
    About = 57664,
    LanguageDefault = 32852,
    LanguageFirst = 9001,

    // Capture files and Find.
    OpenCapture = 32860,
    SaveCapture = 32861,
    RecentCaptureFirst = 32862, // .. RecentCaptureFirst + kRecentCaptures - 1
    Find = 32870,
    StopWhen = 32890, // Analyzer > Stop When...
    ShowPackets = 32871, // View > Decoded Packets
    ShowHistory = 32880, // Analyzer > Capture History
    AutoSave = 32881, // Setup > Auto Save...
    ShowStatistics = 32885, // View > Statistics
    ExportSession = 32872, // File > Export As Session File...
    CompareWith = 32873, // File > Compare With...
};
inline constexpr int kRecentCaptures = 8; // entries of Recent Captures
} // namespace nx::cmd
