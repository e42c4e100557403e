// Start-up's part in bringing old tables along: before the tables open, a conversion that
// was cut short is completed or rolled back, and table files of the old format in the
// alias's folder are converted once the user agrees, in a box in both languages (no
// language has been chosen yet).
#pragma once

#include <QString>

#include <optional>

struct TConversionPlan;

class TOldTableStartup {
public:
    // Converts the old-format tables behind the alias when the user agrees. Throws
    // TDatabaseError when the user cancels (nothing is changed then) or the conversion
    // cannot be done; start-up then ends as for a table that cannot be opened.
    static void ConvertIfAsked();

    // The box that says which files will be converted and where the originals are kept:
    // true for Convert, false for Cancel.
    static bool AskToConvert(const TConversionPlan& Plan);

    // The box titled "Enter password" for a protected file; Again after a wrong password.
    // No value for Cancel.
    static std::optional<QString> AskPassword(const QString& FileName, bool Again);
};
