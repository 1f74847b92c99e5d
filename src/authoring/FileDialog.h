#pragma once
// The editor's own file dialog, drawn with Dear ImGui: the sub-folders and library files
// (*.json) of one folder, the folder's path to type into or climb up from, and a name field.
// "Open" picks an existing library; "Save as" takes a new name as well (".json" is added when
// missing) and asks before it replaces a file. The steps work without drawing, for tests.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Quarrow::Authoring {

class FileDialog {
public:
    enum class Purpose { Open, SaveAs };
    struct Entry {
        std::string name;
        bool folder = false;
        bool operator==(const Entry&) const = default;
    };

    /// Opens the dialog on `start`: a folder, or a file whose folder is listed with its name in
    /// the name field.
    void Show(Purpose purpose, const std::filesystem::path& start);
    void Hide() { visible_ = false; }
    bool visible() const { return visible_; }
    Purpose purpose() const { return purpose_; }

    /// Draws the dialog while it is visible; returns the chosen file once, on confirmation.
    /// `unsavedWork` puts a warning over an Open (the designer's edit would be discarded).
    std::optional<std::filesystem::path> Draw(bool unsavedWork);

    // ---- the steps, without drawing ----
    const std::filesystem::path& folder() const { return folder_; }
    /// Sub-folders first, then library files, each by name; hidden names are left out.
    const std::vector<Entry>& entries() const { return entries_; }
    /// What went wrong last (a folder that cannot be listed, a name that cannot be used).
    const std::string& error() const { return error_; }
    /// Lists `folder`; one that cannot be listed keeps the folder shown and sets error().
    void GoTo(const std::filesystem::path& folder);
    /// Into a listed sub-folder; ".." climbs to the parent.
    void Enter(const std::string& folderName);
    /// The file the name field names in the folder. None, with error() saying why, for an empty
    /// name, a name with a path separator, a folder, or an Open of a file that is not there.
    /// A Save as onto an existing file first answers none and asks (replacePending()); the
    /// same name chosen again is the answer yes.
    std::optional<std::filesystem::path> Choose();
    bool replacePending() const { return replacePending_; }

    std::string name;   // the name field

private:
    bool visible_ = false;
    bool justShown_ = false;
    Purpose purpose_ = Purpose::Open;
    std::filesystem::path folder_;
    std::vector<Entry> entries_;
    std::string error_;
    bool replacePending_ = false;
    std::string pendingName_;
    std::string typedFolder_;
};

}
