#include "Features/Selection/UI/SelectionOptionControls.h"

#include "Features/Selection/SelectionStrings.h"
#include "UI/Widgets/OptionRow.h"
#include "UI/Widgets/SymbolImage.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <map>
#include <unordered_map>

namespace tavrin::selection {

namespace {

// Both caches live for the run and only grow; main thread only.
std::unordered_map<std::string, QSize>& controlSizeCache()
{
    static std::unordered_map<std::string, QSize> cache;
    return cache;
}
std::int64_t controlMeasurements = 0;

std::unordered_map<std::string, QString>& optionTitleCache()
{
    static std::unordered_map<std::string, QString> cache;
    return cache;
}
std::int64_t titleResolutions = 0;

const char* segmentSymbol(SelectionModeOption mode)
{
    switch (mode) {
    case SelectionModeOption::newSelection: return "square";
    case SelectionModeOption::add: return "plus.square.on.square";
    case SelectionModeOption::subtract: return "minus.square";
    case SelectionModeOption::intersect: return "square.on.square.intersection.dashed";
    }
    return "square";
}

} // namespace

// ------------------------------------------------------------ caches

std::string SelectionControlSizes::modeKey(int controlSize) { return "mode|" + std::to_string(controlSize); }

std::string SelectionControlSizes::popUpKey(int controlSize, const QStringList& titles)
{
    return "popup|" + std::to_string(controlSize) + "|" + titles.join(QChar(0x1F)).toStdString();
}

std::string SelectionControlSizes::checkboxKey(int controlSize, const QString& title)
{
    return "check|" + std::to_string(controlSize) + "|" + title.toStdString();
}

std::optional<QSize> SelectionControlSizes::cached(const std::string& key)
{
    const auto& cache = controlSizeCache();
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    return std::nullopt;
}

void SelectionControlSizes::store(const std::string& key, QSize size) { controlSizeCache()[key] = size; }

std::int64_t SelectionControlSizes::measurements() { return controlMeasurements; }

QString SelectionOptionTitles::string(const core::LocalizedString& resource)
{
    auto& cache = optionTitleCache();
    if (const auto it = cache.find(resource.key()); it != cache.end()) return it->second;
    ++titleResolutions;
    const QString text = QString::fromStdString(resource.resolved());
    cache.emplace(resource.key(), text);
    return text;
}

std::int64_t SelectionOptionTitles::resolutions() { return titleResolutions; }

// ------------------------------------------------------------ mode segments

SelectionModeSegments::SelectionModeSegments(OptionBinding<SelectionModeOption> mode, QWidget* parent)
    : QWidget(parent), binding_(std::move(mode)), group_(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_->setExclusive(true);
    for (std::size_t i = 0; i < modes.size(); ++i) {
        auto* button = new QToolButton(this);
        const QString text = SelectionOptionTitles::string(title(modes[i]));
        button->setIcon(ui::symbolImage(segmentSymbol(modes[i]), 14));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setToolTip(text);
        button->setAccessibleName(text);
        group_->addButton(button, int(i));
        row->addWidget(button);
        buttons_[i] = button;
    }
    setAccessibleName(SelectionOptionTitles::string(SelectionStrings::r("selection.option.mode", "Selection Mode")));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The chosen segment stands out as in a segmented control.
    setStyleSheet(QStringLiteral("QToolButton { border: 1px solid palette(mid); padding: 2px 5px; }"
                                 "QToolButton:checked { background: palette(highlight); }"));
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) { choose(id); });
    refresh();
}

void SelectionModeSegments::refresh()
{
    const SelectionModeOption bound = binding_.get();
    const auto it = std::find(modes.begin(), modes.end(), bound);
    const int wanted = it == modes.end() ? 0 : int(it - modes.begin());
    if (selectedSegment() != wanted) {
        const QSignalBlocker quiet(group_);
        buttons_[std::size_t(wanted)]->setChecked(true);
    }
}

void SelectionModeSegments::choose(int segment)
{
    if (segment < 0 || segment >= int(modes.size())) return;
    binding_.set(modes[std::size_t(segment)]);
}

int SelectionModeSegments::selectedSegment() const { return group_->checkedId(); }

QSize SelectionModeSegments::sizeHint() const
{
    const std::string key = SelectionControlSizes::modeKey(selectionControlSize);
    if (const auto size = SelectionControlSizes::cached(key)) return *size;
    ++controlMeasurements;
    const QSize size = QWidget::sizeHint();
    SelectionControlSizes::store(key, size);
    return size;
}

void SelectionModeSegments::prepare(int controlSize)
{
    if (SelectionControlSizes::cached(SelectionControlSizes::modeKey(controlSize))) return;
    SelectionModeSegments probe({[] { return SelectionModeOption::newSelection; }, [](const SelectionModeOption&) {}});
    probe.sizeHint();
}

// ------------------------------------------------------------ pop-up and check box

OptionPopUpControl::OptionPopUpControl(const QStringList& titles, std::function<void(int)> chosen, QWidget* parent)
    : QComboBox(parent), titles_(titles)
{
    setFont(ui::OptionControls::smallFont());
    addItems(titles);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QComboBox::activated, this, [chosen = std::move(chosen)](int index) { chosen(index); });
}

QSize OptionPopUpControl::sizeHint() const
{
    const std::string key = SelectionControlSizes::popUpKey(selectionControlSize, titles_);
    if (const auto size = SelectionControlSizes::cached(key)) return *size;
    ++controlMeasurements;
    const QSize size = QComboBox::sizeHint();
    SelectionControlSizes::store(key, size);
    return size;
}

OptionCheckbox::OptionCheckbox(const core::LocalizedString& title, OptionBinding<bool> isOn, QWidget* parent)
    : QCheckBox(SelectionOptionTitles::string(title), parent), binding_(std::move(isOn))
{
    setFont(ui::OptionControls::smallFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
    connect(this, &QCheckBox::clicked, this, [this](bool checked) { binding_.set(checked); });
}

void OptionCheckbox::refresh()
{
    const bool on = binding_.get();
    if (isChecked() != on) {
        const QSignalBlocker quiet(this);
        setChecked(on);
    }
}

QSize OptionCheckbox::sizeHint() const
{
    const std::string key = SelectionControlSizes::checkboxKey(selectionControlSize, text());
    if (const auto size = SelectionControlSizes::cached(key)) return *size;
    ++controlMeasurements;
    const QSize size = QCheckBox::sizeHint();
    SelectionControlSizes::store(key, size);
    return size;
}

QWidget* labeledOptionPopUp(const core::LocalizedString& label, QWidget* popUp)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QString text = SelectionOptionTitles::string(label);
    row->addWidget(ui::OptionControls::label(text), 0, Qt::AlignVCenter);
    popUp->setAccessibleName(text);
    row->addWidget(popUp, 0, Qt::AlignVCenter);
    return box;
}

void SelectionOptionWarmup::prepare(const std::vector<std::vector<core::LocalizedString>>& popUps,
                                    const std::vector<core::LocalizedString>& checkboxes)
{
    SelectionModeSegments::prepare(selectionControlSize);
    for (const auto& resources : popUps) {
        QStringList titles;
        for (const auto& r : resources) titles << SelectionOptionTitles::string(r);
        if (SelectionControlSizes::cached(SelectionControlSizes::popUpKey(selectionControlSize, titles))) continue;
        OptionPopUpControl probe(titles, [](int) {});
        probe.sizeHint();
    }
    for (const auto& resource : checkboxes) {
        const QString title = SelectionOptionTitles::string(resource);
        if (SelectionControlSizes::cached(SelectionControlSizes::checkboxKey(selectionControlSize, title))) continue;
        OptionCheckbox probe(resource, {[] { return false; }, [](const bool&) {}});
        probe.sizeHint();
    }
}

void refreshOptionControl(QWidget* control)
{
    if (auto* segments = dynamic_cast<SelectionModeSegments*>(control)) segments->refresh();
    if (auto* popUp = dynamic_cast<OptionPopUpControl*>(control); popUp && popUp->refresh) popUp->refresh();
    if (auto* checkbox = dynamic_cast<OptionCheckbox*>(control)) checkbox->refresh();
}

} // namespace tavrin::selection
