// The alarm settings text report: a Shift-JIS text file with one header line and
// one block per selected setting, for printing or keeping.
#pragma once

#include <string>

#include "chimko/store/chimko_doc.h"
#include "platform/prompt.h"

namespace chimko {

enum ReportFilter : int {
    kReportAll = 0,              // every setting
    kReportEnabled = 1,          // enabled settings
    kReportEnabledOrTitled = 2,  // enabled settings and those with a title
};

enum ReportLayout : int {
    kReportStandard = 0,  // every detail line
    kReportCompact = 1,   // summary lines only
};

// The block of one setting as Shift-JIS text with "\n" line ends. settingNo is
// the number printed in the block; layout 0 standard, 1 compact.
std::string FormatSettingBlock(const AlarmSetting& s, int settingNo, int layout);
// The same for the setting at index 0..49 of the document ("" outside).
std::string FormatSettingBlock(const CChimkoDoc& doc, int settingIndex, int layout);

// The whole report text (header line stamped with `now`, then the blocks that
// the filter selects), Shift-JIS, "\n" line ends. Filter and layout must be valid.
std::string BuildSettingsReport(const CChimkoDoc& doc, int filter, int layout, time_t now);

// The menu command: asks for the file (save dialog in the program folder,
// default "アラーム設定.txt"), writes the report with CR LF line ends and
// confirms. Bad filter or layout, cancel, or a write error (reported) write
// nothing. Every question and message goes through prompt. Returns true when
// the file was written.
bool WriteSettingsReport(CChimkoDoc& doc, platform::IPrompt& prompt, int filter, int layout);

}  // namespace chimko
