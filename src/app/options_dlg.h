#pragma once

#include "settings/sort_settings.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

/// The Options box: what is sorted and how size folders are named. OK checks the folder-name template, takes the
/// choices into the settings and writes them to the settings file; Cancel changes nothing.
class COptionsDlg : public QDialog {
    Q_OBJECT
public:
    COptionsDlg(SortSettings& settings, std::wstring settingsPath, QWidget* parent = nullptr);

    void accept() override;

private:
    void ShowExample();
    /// Why a folder-name template cannot be used, naming what is wrong; empty when it can be.
    QString ProblemText(const QString& folderName) const;

    SortSettings& settings_;
    const std::wstring settingsPath_;
    QLineEdit* suffixes_;
    QLineEdit* folderName_;
    QLabel* example_;
    QCheckBox* displayedSize_;
    QCheckBox* mainStream_;
    QCheckBox* hidden_;
    QLineEdit* exclude_;
    QSpinBox* depth_;
    QCheckBox* remember_;
};
