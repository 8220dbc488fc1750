#pragma once

#include "run/run_host.h"

#include <string>

/// Identifies the two path fields of the dialog.
enum class PathField { Files, Folders };

/// The dialog as the OK button's run sees it: a window with two path fields and the restore box.
class CDialogHost : public CRunHost {
public:
    virtual std::wstring FieldText(PathField field) = 0;
    virtual void SetFieldText(PathField field, const std::wstring& text) = 0;
    virtual bool RestoreChecked() = 0;
    /// The run's final message with one OK button: an information box, or a warning box when the run was stopped or
    /// something failed. details (every file that failed and why, one file after another) is shown apart, where it
    /// can be selected and copied; empty when there is nothing to list.
    virtual void ShowRunEnd(const std::wstring& text, const std::wstring& caption, bool warning,
                            const std::wstring& details) = 0;
    /// Told once the run is confirmed, before it creates its progress: whether it restores, and whether it has
    /// single files, which it sorts first (also in a restore run). A window that shows no progress ignores it.
    virtual void DescribeRun(bool /*restore*/, bool /*singleFiles*/) {}
};
