#include "Features/Selection/UI/SavedSelectionSheets.h"

#include "Core/Extensibility/Contexts.h"
#include "Features/Selection/Model/SelectionOptions.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin::selection {

namespace {

/// A row of a label at its full size and a control beside it.
QWidget* savedSheetRow(const QString& label, QWidget* control, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* caption = new QLabel(label, row);
    caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    caption->setBuddy(control);
    layout->addWidget(caption, 0, Qt::AlignVCenter);
    control->setParent(row);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

QString entryName(const ChannelEntry& entry) { return QString::fromStdString(entry.name); }

bool blankName(const QString& text) { return text.trimmed().isEmpty(); }

std::optional<QUuid> firstID(const std::vector<ChannelEntry>& channels)
{
    if (channels.empty()) return std::nullopt;
    return channels.front().id;
}

QString nameOf(const std::vector<ChannelEntry>& channels, const std::optional<QUuid>& id)
{
    if (!id) return {};
    for (const ChannelEntry& entry : channels)
        if (entry.id == *id) return entryName(entry);
    return {};
}

QComboBox* modeOptionMenu(QWidget* parent)
{
    auto* menu = new QComboBox(parent);
    for (const SelectionModeOption option : allSelectionModeOptions)
        menu->addItem(QString::fromStdString(title(option).resolved()), int(option));
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return menu;
}

} // namespace

// ====================================================================== Save Selection

SaveSelectionDialog::SaveSelectionDialog(std::vector<ChannelEntry> channels, const std::string& defaultName,
                                         std::shared_ptr<DialogContinuation<SaveSelectionResult>> reply,
                                         QWidget* parent)
    : SelectionSheet(16, 380, parent), channels_(std::move(channels)), reply_(std::move(reply))
{
    setObjectName(QStringLiteral("selectionSaveSheet"));
    addTitle(selectionText("selection.save.title", "Save Selection"), false);

    const QString channelLabel = selectionText("selection.channel.label", "Channel");
    channelMenu_ = new QComboBox(this);
    channelMenu_->setObjectName(QStringLiteral("selectionSaveChannel"));
    channelMenu_->setAccessibleName(channelLabel);
    channelMenu_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    channelMenu_->addItem(selectionText("selection.channel.new", "New"));
    // Names are shown as stored; two channels of one name are two items.
    for (const ChannelEntry& entry : channels_) channelMenu_->addItem(entryName(entry), entry.id);
    rows()->addWidget(savedSheetRow(channelLabel, channelMenu_, this));

    const QString nameLabel = selectionText("selection.channel.name", "Name");
    name_ = new QLineEdit(QString::fromStdString(defaultName), this);
    name_->setObjectName(QStringLiteral("selectionSaveName"));
    name_->setAccessibleName(nameLabel);
    name_->setFixedWidth(200);
    nameRow_ = savedSheetRow(nameLabel, name_, this);
    rows()->addWidget(nameRow_);

    const QString operationLabel = selectionText("selection.channel.operation", "Operation");
    operationMenu_ = new QComboBox(this);
    operationMenu_->setObjectName(QStringLiteral("selectionSaveOperation"));
    operationMenu_->setAccessibleName(operationLabel);
    operationMenu_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const ChannelOperation operation : allChannelOperations)
        operationMenu_->addItem(QString::fromStdString(title(operation).resolved()), int(operation));
    operationRow_ = savedSheetRow(operationLabel, operationMenu_, this);
    rows()->addWidget(operationRow_);

    addButtonRow();
    setInitialFocus(name_);

    connect(channelMenu_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QVariant id = channelMenu_->itemData(index);
        target_ = id.isValid() ? std::optional<QUuid>(id.toUuid()) : std::nullopt;
        refresh();
    });
    connect(operationMenu_, &QComboBox::currentIndexChanged, this, [this](int index) {
        operation_ = ChannelOperation(operationMenu_->itemData(index).toInt());
    });
    connect(name_, &QLineEdit::textChanged, this, [this] { refresh(); });
    refresh();
}

bool SaveSelectionDialog::isValid() const { return target_ || !blankName(name_->text()); }

SaveSelectionResult SaveSelectionDialog::result() const
{
    return SaveSelectionResult{target_, name_->text().toStdString(), operation_};
}

void SaveSelectionDialog::refresh()
{
    // The name and the operation are kept while the other row is shown.
    nameRow_->setVisible(isNew());
    operationRow_->setVisible(!isNew());
    okButton()->setEnabled(isValid());
}

void SaveSelectionDialog::sendResult() { reply_->send(result()); }

void SaveSelectionDialog::sendNone() { reply_->send(std::nullopt); }

// ====================================================================== Load Selection

core::Task<void> renameChannel(std::shared_ptr<LoadSelectionModel> model, QUuid id, std::string name)
{
    if (model->renameChannel) {
        std::vector<ChannelEntry> fresh = co_await model->renameChannel(id, std::move(name));
        model->channels = std::move(fresh);
    }
    if (!model->selected) model->selected = firstID(model->channels);
}

core::Task<void> deleteChannel(std::shared_ptr<LoadSelectionModel> model, QUuid id)
{
    if (model->deleteChannel) {
        std::vector<ChannelEntry> fresh = co_await model->deleteChannel(id);
        model->channels = std::move(fresh);
    }
    if (!model->selected || *model->selected == id) model->selected = firstID(model->channels);
}

LoadSelectionDialog::LoadSelectionDialog(std::shared_ptr<LoadSelectionModel> model,
                                         std::shared_ptr<DialogContinuation<LoadSelectionResult>> reply,
                                         QWidget* parent)
    : SelectionSheet(16, 380, parent), model_(std::move(model)), reply_(std::move(reply)),
      channels_(model_->channels), selected_(model_->selected), mode_(model_->mode)
{
    setObjectName(QStringLiteral("selectionLoadSheet"));
    addTitle(selectionText("selection.load.title", "Load Selection"), false);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("selectionLoadList"));
    list_->setAccessibleName(selectionText("selection.channel.label", "Channel"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFixedSize(260, 130);
    rows()->addWidget(list_);

    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(8);
    const QString nameLabel = selectionText("selection.channel.name", "Name");
    name_ = new QLineEdit(nameOf(channels_, selected_), this);
    name_->setObjectName(QStringLiteral("selectionLoadName"));
    name_->setAccessibleName(nameLabel);
    name_->setPlaceholderText(nameLabel);
    name_->setFixedWidth(150);
    rename_ = new QPushButton(selectionText("selection.channel.rename", "Rename"), this);
    delete_ = new QPushButton(selectionText("selection.channel.delete", "Delete"), this);
    rename_->setAutoDefault(false);
    delete_->setAutoDefault(false);
    nameRow->addWidget(name_, 0, Qt::AlignVCenter);
    nameRow->addWidget(rename_, 0, Qt::AlignVCenter);
    nameRow->addWidget(delete_, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    rows()->addLayout(nameRow);

    const QString operationLabel = selectionText("selection.channel.operation", "Operation");
    modeMenu_ = modeOptionMenu(this);
    modeMenu_->setObjectName(QStringLiteral("selectionLoadMode"));
    modeMenu_->setAccessibleName(operationLabel);
    modeMenu_->setCurrentIndex(modeMenu_->findData(int(mode_)));
    rows()->addWidget(savedSheetRow(operationLabel, modeMenu_, this));

    addButtonRow();
    fillList();

    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        if (filling_) return;
        const QList<QListWidgetItem*> chosen = list_->selectedItems();
        selected_ = chosen.isEmpty() ? std::nullopt : std::optional<QUuid>(chosen.front()->data(Qt::UserRole).toUuid());
        name_->setText(nameOf(channels_, selected_));
        refresh();
    });
    connect(modeMenu_, &QComboBox::currentIndexChanged, this,
            [this](int index) { mode_ = SelectionModeOption(modeMenu_->itemData(index).toInt()); });
    connect(name_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(rename_, &QPushButton::clicked, this, &LoadSelectionDialog::rename);
    connect(delete_, &QPushButton::clicked, this, &LoadSelectionDialog::remove);
    refresh();
}

void LoadSelectionDialog::fillList()
{
    filling_ = true;
    list_->clear();
    for (const ChannelEntry& entry : channels_) {
        auto* item = new QListWidgetItem(entryName(entry), list_);
        item->setData(Qt::UserRole, entry.id);
        if (selected_ && entry.id == *selected_ && !list_->currentItem()) {
            list_->setCurrentItem(item);
            item->setSelected(true);
        }
    }
    if (!selected_) list_->clearSelection();
    filling_ = false;
}

void LoadSelectionDialog::select(std::optional<QUuid> id)
{
    selected_ = id;
    fillList();
    refresh();
}

void LoadSelectionDialog::refresh()
{
    rename_->setEnabled(selected_ && !blankName(name_->text()));
    delete_->setEnabled(selected_.has_value());
    okButton()->setEnabled(selected_.has_value());
}

void LoadSelectionDialog::rename()
{
    if (!selected_) return;
    core::startOnMain(renameTask(this, model_, *selected_, name_->text().toStdString()));
}

void LoadSelectionDialog::remove()
{
    if (!selected_) return;
    core::startOnMain(removeTask(this, model_, *selected_));
}

core::Task<void> LoadSelectionDialog::renameTask(QPointer<LoadSelectionDialog> dialog,
                                                 std::shared_ptr<LoadSelectionModel> model, QUuid id, std::string name)
{
    co_await renameChannel(model, id, std::move(name));
    if (!dialog) co_return;
    dialog->channels_ = model->channels;
    // The selection and the typed name stay as they are.
    dialog->select(dialog->selected_);
}

core::Task<void> LoadSelectionDialog::removeTask(QPointer<LoadSelectionDialog> dialog,
                                                 std::shared_ptr<LoadSelectionModel> model, QUuid id)
{
    co_await deleteChannel(model, id);
    if (!dialog) co_return;
    dialog->channels_ = model->channels;
    dialog->select(model->selected);
    dialog->name_->setText(nameOf(dialog->channels_, dialog->selected_));
}

void LoadSelectionDialog::sendResult()
{
    if (!selected_) return;
    reply_->send(LoadSelectionResult{*selected_, mode_});
}

void LoadSelectionDialog::sendNone() { reply_->send(std::nullopt); }

// ====================================================================== ask functions

namespace SavedSelectionSheets {

core::Task<std::optional<SaveSelectionResult>> askSave(std::vector<ChannelEntry> channels, std::string defaultName,
                                                       core::CommandContext& context)
{
    using Reply = DialogContinuation<SaveSelectionResult>;
    auto reply = std::make_shared<Reply>();
    Reply::Awaiter answer = reply->answer();
    std::function<QWidget*()> build = [reply, channels = std::move(channels),
                                       defaultName = std::move(defaultName)]() -> QWidget* {
        return new SaveSelectionDialog(channels, defaultName, reply);
    };
    reply.reset();
    context.presentSheet(selectionSheetRequest(std::move(build)));
    std::optional<SaveSelectionResult> result = co_await answer;
    co_return result;
}

core::Task<std::optional<LoadSelectionResult>> askLoad(LoadSelectionModel model, core::CommandContext& context)
{
    using Reply = DialogContinuation<LoadSelectionResult>;
    auto reply = std::make_shared<Reply>();
    Reply::Awaiter answer = reply->answer();
    auto shared = std::make_shared<LoadSelectionModel>(std::move(model));
    std::function<QWidget*()> build = [reply, shared]() -> QWidget* { return new LoadSelectionDialog(shared, reply); };
    reply.reset();
    context.presentSheet(selectionSheetRequest(std::move(build)));
    std::optional<LoadSelectionResult> result = co_await answer;
    co_return result;
}

} // namespace SavedSelectionSheets

} // namespace tavrin::selection
