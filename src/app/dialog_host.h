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
};
