#pragma once

#include "app/dialog_host.h"
#include "pass/null_progress.h"
#include "support/recording_progress.h"
#include "util/encoding.h"

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/// A run host with answers given in advance and a record of everything shown.
class ScriptedHost : public CDialogHost {
public:
    struct Message {
        std::wstring kind; // "question", "information" or "file error"
        std::wstring text;
        std::wstring caption;
        int liveProgress = 0; ///< progress objects alive when it was shown
        bool warning = false; ///< the final message: shown as a warning
        std::wstring details; ///< the final message: its details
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
    int liveProgress = 0;
    /// Records the calls on the progress object of the latest run.
    std::shared_ptr<RecordingProgress> progress = std::make_shared<RecordingProgress>();

    std::wstring FieldText(PathField field) override { return field == PathField::Files ? files : folders; }
    void SetFieldText(PathField field, const std::wstring& text) override {
        (field == PathField::Files ? files : folders) = text;
    }
    bool RestoreChecked() override { return restoreChecked; }
    bool AskYesNo(const std::wstring& text, const std::wstring& caption) override {
        messages.push_back({L"question", text, caption, liveProgress, false, {}});
        if (answers.empty())
            return false;
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void ShowInformation(const std::wstring& text, const std::wstring& caption) override {
        messages.push_back({L"information", text, caption, liveProgress, false, {}});
    }
    void ShowRunEnd(const std::wstring& text, const std::wstring& caption, bool warning,
                    const std::wstring& details) override {
        messages.push_back({L"information", text, caption, liveProgress, warning, details});
    }
    void ShowFileError(const std::wstring& reason, const std::wstring& fileName) override {
        messages.push_back({L"file error", reason, fileName, liveProgress, false, {}});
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
    /// Recorded as a file error whose text is the error number; the dialog words it.
    void RecordFailed(const FileError& error) override {
        messages.push_back(
            {L"file error", std::to_wstring(error.code), Utf8ToWideReplacing(error.path), liveProgress, false, {}});
    }
    void Focus() override { ++focuses; }
    std::unique_ptr<CProgressInterface> CreateProgress() override {
        ++progressObjects;
        progress = std::make_shared<RecordingProgress>();
        return std::make_unique<ForwardingProgress>(*this, progress);
    }

private:
    /// Hands every call to the host's recording and counts itself alive until the run destroys it.
    class ForwardingProgress final : public CProgressInterface {
    public:
        ForwardingProgress(ScriptedHost& host, std::shared_ptr<RecordingProgress> target)
            : host_(host), target_(std::move(target)) {
            ++host_.liveProgress;
        }
        ~ForwardingProgress() override { --host_.liveProgress; }
        int StartProgress() override { return target_->StartProgress(); }
        int SetProgress(std::uint64_t completed, std::uint64_t total) override {
            return target_->SetProgress(completed, total);
        }
        int EndProgress() override { return target_->EndProgress(); }

    private:
        ScriptedHost& host_;
        std::shared_ptr<RecordingProgress> target_;
    };
};
