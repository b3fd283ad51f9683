#pragma once
// The Save Selection sheet (a new channel under a name, or an existing
// channel with an operation) and the Load Selection sheet (a channel and a
// selection mode, with renaming and deleting channels in place).
//
// Thread safety: main thread only.
#ifndef Q_MOC_RUN
#include "Core/Support/Task.h"
#include "Features/Selection/Editing/SelectionServices.h"
#endif
#include "Features/Selection/UI/SelectionSheet.h"

#include <QUuid>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;

namespace tavrin::core {
class CommandContext;
}

namespace tavrin::selection {

class SaveSelectionDialog : public SelectionSheet {
public:
    SaveSelectionDialog(std::vector<ChannelEntry> channels, const std::string& defaultName,
                        std::shared_ptr<DialogContinuation<SaveSelectionResult>> reply, QWidget* parent = nullptr);

    /// No channel chosen: the selection goes into a new channel.
    bool isNew() const { return !target_; }
    /// An existing channel is chosen, or the name is not blank.
    bool isValid() const;
    /// "New" first, then one item per channel (its id as item data).
    QComboBox* channelMenu() const { return channelMenu_; }
    QLineEdit* nameField() const { return name_; }
    QComboBox* operationMenu() const { return operationMenu_; }
    /// The result OK would answer now.
    SaveSelectionResult result() const;

protected:
    void sendResult() override;
    void sendNone() override;

private:
    void refresh();

    std::vector<ChannelEntry> channels_;
    std::shared_ptr<DialogContinuation<SaveSelectionResult>> reply_;
    std::optional<QUuid> target_;
    ChannelOperation operation_ = ChannelOperation::replace;
    QComboBox* channelMenu_ = nullptr;
    QWidget* nameRow_ = nullptr;
    QLineEdit* name_ = nullptr;
    QWidget* operationRow_ = nullptr;
    QComboBox* operationMenu_ = nullptr;
};

/// `model.rename`: the list after renaming, and the first entry selected
/// when none was.
core::Task<void> renameChannel(std::shared_ptr<LoadSelectionModel> model, QUuid id, std::string name);
/// `model.delete`: the list after deleting, and the first entry selected
/// when the deleted one (or none) was.
core::Task<void> deleteChannel(std::shared_ptr<LoadSelectionModel> model, QUuid id);

class LoadSelectionDialog : public SelectionSheet {
public:
    LoadSelectionDialog(std::shared_ptr<LoadSelectionModel> model,
                        std::shared_ptr<DialogContinuation<LoadSelectionResult>> reply, QWidget* parent = nullptr);

    std::optional<QUuid> selected() const { return selected_; }
    const std::vector<ChannelEntry>& channels() const { return channels_; }
    QListWidget* list() const { return list_; }
    QLineEdit* nameField() const { return name_; }
    QPushButton* renameButton() const { return rename_; }
    QPushButton* deleteButton() const { return delete_; }
    QComboBox* modeMenu() const { return modeMenu_; }

    /// Renames the selected channel to the field's text as typed; the list
    /// follows, the selection and the field stay. Runs as its own task.
    void rename();
    /// Deletes the selected channel; the first remaining one is selected.
    void remove();

protected:
    void sendResult() override;
    void sendNone() override;

private:
    void fillList();
    void select(std::optional<QUuid> id);
    void refresh();
    static core::Task<void> renameTask(QPointer<LoadSelectionDialog> dialog, std::shared_ptr<LoadSelectionModel> model,
                                       QUuid id, std::string name);
    static core::Task<void> removeTask(QPointer<LoadSelectionDialog> dialog, std::shared_ptr<LoadSelectionModel> model,
                                       QUuid id);

    std::shared_ptr<LoadSelectionModel> model_;
    std::shared_ptr<DialogContinuation<LoadSelectionResult>> reply_;
    std::vector<ChannelEntry> channels_;
    std::optional<QUuid> selected_;
    SelectionModeOption mode_ = SelectionModeOption::newSelection;
    QListWidget* list_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* rename_ = nullptr;
    QPushButton* delete_ = nullptr;
    QComboBox* modeMenu_ = nullptr;
    bool filling_ = false;
};

namespace SavedSelectionSheets {
/// Shows the Save Selection sheet and waits: its result after OK, none otherwise.
core::Task<std::optional<SaveSelectionResult>> askSave(std::vector<ChannelEntry> channels, std::string defaultName,
                                                       core::CommandContext& context);
/// Shows the Load Selection sheet over `model` and waits: the chosen channel
/// and mode after OK, none otherwise (renames and deletes made stay).
core::Task<std::optional<LoadSelectionResult>> askLoad(LoadSelectionModel model, core::CommandContext& context);
} // namespace SavedSelectionSheets

} // namespace tavrin::selection
