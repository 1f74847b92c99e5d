#pragma once
// What the balance lab hands the designer: balance.json, two plots and a one-screen summary.
#include "balance/BalanceLab.h"

#include <string>

namespace Quarrow::Balance {

/// The report as JSON (the contents of balance.json).
std::string ReportJson(const LabReport& report);
/// Required strength against the strength the economy provides, level by level.
std::string StrengthPlot(const LabReport& report);
/// Runs played against the level reached, one line per seed.
std::string ProgressPlot(const LabReport& report);
/// The one-screen text summary.
std::string Summary(const LabReport& report);

/// Makes the report folder, or says why it cannot be one (a file stands there, no permission),
/// before the lab spends minutes on a report it could not write. Throws std::runtime_error.
void PrepareReportFolder(const std::string& dir);
/// Writes DIR/balance.json, DIR/strength.svg and DIR/progress.svg (the folder is made when
/// missing; each file is replaced in one step). Throws std::runtime_error naming the file.
void WriteReport(const LabReport& report, const std::string& dir);

}
