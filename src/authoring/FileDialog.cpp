/*
 * Browses folders for a library file and turns the user's choice into a path. Show() picks the
 * starting folder and arms the popup; Draw() then runs once per frame and turns clicks and typing
 * into steps that also work without drawing: GoTo() and Enter() change the listing, Choose()
 * checks the name. The steps answer through error_ and replacePending_, which Draw() shows below
 * the name field. The chosen file is neither read nor written here; only its path is handed back.
 */
#include "authoring/FileDialog.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace Quarrow::Authoring {

namespace fs = std::filesystem;

namespace {

// Case-sensitive, and at least one character must precede the extension: "a.json" passes, ".json"
// and "a.JSON" do not.
bool IsLibraryName(const std::string& name) { return name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0; }

// ImGui takes the popup's ID from the part starting at "###", so both titles name the same popup.
const char* Title(FileDialog::Purpose purpose) {
    return purpose == FileDialog::Purpose::Open ? "Open library###FileDialog" : "Save library as###FileDialog";
}

}

// A path that is not an existing folder is taken as a file: "levels/a.json" puts "a.json" in the
// name field and lists "levels". An empty start means the current directory.
void FileDialog::Show(Purpose purpose, const fs::path& start) {
    purpose_ = purpose;
    visible_ = true;
    justShown_ = true;
    replacePending_ = false;
    error_.clear();
    std::error_code ec;
    const fs::path absolute = fs::absolute(start.empty() ? fs::path(".") : start, ec);
    const fs::path from = ec ? fs::path(".") : absolute.lexically_normal();
    if (fs::is_directory(from, ec)) {
        name.clear();
        GoTo(from);
    } else {
        name = from.filename().string();
        GoTo(from.has_parent_path() ? from.parent_path() : fs::path("."));
    }
}

void FileDialog::GoTo(const fs::path& folder) {
    std::error_code ec;
    // The listing is built aside and replaces entries_ only once the whole folder has been walked,
    // so a failure at the start or midway leaves the shown folder and its entries as they were.
    std::vector<Entry> listed;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.empty() || entry[0] == '.') continue;
        // A separate error code: an entry whose type cannot be read is left out without ending the
        // walk, which stops on ec.
        std::error_code kind;
        if (it->is_directory(kind)) listed.push_back({entry, true});
        else if (it->is_regular_file(kind) && IsLibraryName(entry)) listed.push_back({entry, false});
    }
    if (ec) {
        error_ = "cannot list " + folder.string() + ": " + ec.message();
        return;
    }
    std::sort(listed.begin(), listed.end(), [](const Entry& a, const Entry& b) {
        return a.folder != b.folder ? a.folder : a.name < b.name;
    });
    folder_ = folder;
    entries_ = std::move(listed);
    typedFolder_ = folder_.string();
    error_.clear();
    // The replace question concerned a file in the previous folder, so it must not carry over.
    replacePending_ = false;
}

void FileDialog::Enter(const std::string& folderName) {
    if (folderName == "..") {
        if (folder_.has_parent_path() && folder_.parent_path() != folder_) GoTo(folder_.parent_path());
        return;
    }
    GoTo(folder_ / folderName);
}

std::optional<fs::path> FileDialog::Choose() {
    std::string chosen = name;
    if (chosen.empty()) {
        error_ = "type a file name, or pick a library from the list";
        return std::nullopt;
    }
    if (chosen.find_first_of("/\\") != std::string::npos || chosen == "." || chosen == "..") {
        error_ = "\"" + chosen + "\" is not a file name in this folder (go to the folder first)";
        return std::nullopt;
    }
    // "level1" becomes "level1.json" here, before the checks below, so they look at the file that
    // would really be written. The name field keeps what was typed.
    if (purpose_ == Purpose::SaveAs && !IsLibraryName(chosen)) chosen += ".json";
    const fs::path path = folder_ / chosen;
    std::error_code ec;
    // Looks at a link itself, not its target, so a Save as onto a link that points nowhere still
    // asks first.
    const auto status = fs::symlink_status(path, ec);
    if (fs::is_directory(status)) {
        error_ = chosen + " is a folder";
        return std::nullopt;
    }
    const bool exists = fs::exists(status);
    if (purpose_ == Purpose::Open && !exists) {
        error_ = "there is no " + chosen + " in " + folder_.string();
        return std::nullopt;
    }
    // Only the same final name counts as the yes; another existing name asks anew. The name is
    // compared with its extension, so "a" and then "a.json" are the same answer.
    if (purpose_ == Purpose::SaveAs && exists && !(replacePending_ && pendingName_ == chosen)) {
        replacePending_ = true;
        pendingName_ = chosen;
        error_.clear();
        return std::nullopt;
    }
    replacePending_ = false;
    error_.clear();
    return path;
}

std::optional<fs::path> FileDialog::Draw(bool unsavedWork) {
    if (!visible_) return std::nullopt;
    const char* title = Title(purpose_);
    if (justShown_) {
        ImGui::OpenPopup(title);
        justShown_ = false;
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowSize(ImVec2(std::min(640.0f, display.x - 40.0f), std::min(460.0f, display.y - 60.0f)),
                             ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    bool open = true;
    // EndPopup() may be called only after a true return. False means the popup is closed, so
    // visible_ follows it.
    if (!ImGui::BeginPopupModal(title, &open)) {
        visible_ = false;
        return std::nullopt;
    }
    std::optional<fs::path> result;

    // The folder: typed (Enter goes there) or climbed.
    if (ImGui::Button("Up")) Enter("..");
    ImGui::SameLine();
    char folderText[1024];
    std::snprintf(folderText, sizeof folderText, "%s", typedFolder_.c_str());
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::InputText("##folder", folderText, sizeof folderText, ImGuiInputTextFlags_EnterReturnsTrue)) GoTo(folderText);
    else if (ImGui::IsItemEdited()) typedFolder_ = folderText;

    const float footer = ImGui::GetFrameHeightWithSpacing() * 3.0f + ImGui::GetTextLineHeightWithSpacing();
    ImGui::BeginChild("entries", ImVec2(0.0f, -footer), true);
    // Entering a folder replaces entries_, which the loop below is still walking, so the
    // double-clicked name is kept until the list is finished.
    std::string enter;
    for (const Entry& entry : entries_) {
        const std::string label = entry.folder ? entry.name + "/" : entry.name;
        if (ImGui::Selectable(label.c_str(), !entry.folder && entry.name == name, ImGuiSelectableFlags_AllowDoubleClick)) {
            if (entry.folder) {
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) enter = entry.name;
            } else {
                name = entry.name;
                replacePending_ = false;
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) result = Choose();
            }
        }
    }
    if (entries_.empty()) ImGui::TextDisabled("no folders or libraries (*.json) here");
    ImGui::EndChild();
    if (!enter.empty()) Enter(enter);

    char nameText[256];
    std::snprintf(nameText, sizeof nameText, "%s", name.c_str());
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::InputText("##name", nameText, sizeof nameText, ImGuiInputTextFlags_EnterReturnsTrue)) {
        name = nameText;
        result = Choose();
    } else if (ImGui::IsItemEdited()) {
        name = nameText;
        replacePending_ = false;
    }

    // One message at a time: an error hides the replace question, which hides the unsaved-work
    // warning. The empty text at the end holds the line's height so the buttons below do not jump.
    if (!error_.empty()) ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.35f, 1.0f), "%s", error_.c_str());
    else if (replacePending_) ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "%s exists: save again to replace it", pendingName_.c_str());
    else if (purpose_ == Purpose::Open && unsavedWork)
        ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "the open library has unsaved changes: opening discards them");
    else ImGui::TextUnformatted("");

    const char* confirm = purpose_ == Purpose::Open ? (unsavedWork ? "Open (discard changes)" : "Open")
                                                    : (replacePending_ ? "Replace" : "Save");
    if (ImGui::Button(confirm)) result = Choose();
    ImGui::SameLine();
    if (ImGui::Button("Cancel") || !open) {
        visible_ = false;
        ImGui::CloseCurrentPopup();
    }
    // Hiding the dialog together with the answer is what makes the path come back just once.
    if (result) {
        visible_ = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    return result;
}

}
