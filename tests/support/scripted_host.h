#pragma once

#include "host/run_host.h"
#include "progress/null_progress.h"
#include "support/recording_progress.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

/// A run host with answers given in advance and a record of everything shown.
class ScriptedHost : public CRunHost {
public:
    struct Message {
        std::wstring kind; // "question", "information" or "file error"
        std::wstring text;
        std::wstring caption;
    };

    std::wstring files;
    std::wstring folders;
    bool restoreChecked = false;
    std::deque<bool> answers;       ///< Yes/No answers, in order; a question with none left is answered No.
    std::deque<std::wstring> picks; ///< folder picker results, in order; none left means cancelled.
    std::vector<Message> messages;
    std::vector<std::wstring> pickerTitles;
    int flashes = 0;
    int focuses = 0;
    int progressObjects = 0;

    std::wstring FieldText(PathField field) override { return field == PathField::Files ? files : folders; }
    void SetFieldText(PathField field, const std::wstring& text) override {
        (field == PathField::Files ? files : folders) = text;
    }
    bool RestoreChecked() override { return restoreChecked; }
    bool AskYesNo(const std::wstring& text, const std::wstring& caption) override {
        messages.push_back({L"question", text, caption});
        if (answers.empty())
            return false;
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void ShowInformation(const std::wstring& text, const std::wstring& caption) override {
        messages.push_back({L"information", text, caption});
    }
    void ShowFileError(const std::wstring& reason, const std::wstring& fileName) override {
        messages.push_back({L"file error", reason, fileName});
    }
    std::wstring PickFolder(const std::wstring& title) override {
        pickerTitles.push_back(title);
        if (picks.empty())
            return {};
        std::wstring pick = picks.front();
        picks.pop_front();
        return pick;
    }
    void Flash() override { ++flashes; }
    void Focus() override { ++focuses; }
    std::unique_ptr<CProgressInterface> CreateProgress() override {
        ++progressObjects;
        return std::make_unique<CNullProgress>();
    }
};
