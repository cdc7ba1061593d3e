// The command numbers of Chimko's main window: the menu and accelerator
// commands, and the internal commands of the view's hidden buttons that the
// clock tick, the firing sequence and the kitchen timers send. The numbers are
// fixed; everything names them through this enum. Free of Qt, so that the
// scheduler and the actions can name the commands they stand for.
#pragma once

namespace chimko {

enum class FrameCommand : int {
    // Internal commands (hidden buttons of the form).
    Ring = 1038,             // "鳴動": run the firing sequence of the handed-over bell
    KitchenTimerEnd = 1087,  // "TIMER": a kitchen timer ran out
    CountDown = 1148,        // "CountDown": the per-tick countdown texts and due check

    // File menu.
    ReportStandard = 32788,
    ReportAllStandard = 32790,
    ReportAllCompact = 32791,
    ReportEnabledStandard = 32792,
    ReportEnabledCompact = 32793,
    ReportDefaultStandard = 32794,
    ReportDefaultCompact = 32795,
    AlarmFileReload = 32803,
    AlarmFileForceWrite = 32804,
    AlarmFileImport = 32808,
    AlarmFileExport = 32809,
    MiniSize = 32800,
    CompactSize = 32802,
    OpenProgramFolder = 32776,
    OpenProgramFolderQuit = 32796,
    AppExit = 57665,

    // Mail sender menu (enabled only while the option useMailSender is 1).
    SenderStart = 32781,
    SenderMainAddresses = 32782,
    SenderGroupAddresses = 32783,
    SenderOptions = 32784,
    SenderFrom = 32785,

    // Top-level kitchen timer item and the settings menu.
    KitchenTimer = 32810,
    Options = 32771,
    ToolSettings = 32805,
    NotifyDestinations = 32806,
    KitchenSetting = 32797,
    NewSetting = 32773,
    Autostart = 32900,             // check item: start with the desktop session (XDG autostart)
    DesktopNotifications = 32901,  // check item: bells also notify the desktop

    // Help menu.
    AppAbout = 57664,
    SupportPage = 32780,
};

constexpr int CommandNumber(FrameCommand c) { return static_cast<int>(c); }

constexpr bool IsMailSenderCommand(FrameCommand c) {
    return c == FrameCommand::SenderStart || c == FrameCommand::SenderMainAddresses ||
           c == FrameCommand::SenderGroupAddresses || c == FrameCommand::SenderOptions ||
           c == FrameCommand::SenderFrom;
}

}  // namespace chimko
