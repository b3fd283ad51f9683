#pragma once
// The narrow column of a document window that offers the tools: one button
// per registered tool group, then the colour pair, then the quick mask
// button. Which tool is active and which tool each group shows belong to the
// one program-wide tool selection, so every window's palette shows the same.
//
// Thread safety: main thread only.
#include "Core/Extensibility/ToolProtocols.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QScrollArea;

namespace tavrin::core {
class ColorState;
class FeatureRegistry;
} // namespace tavrin::core

namespace tavrin::ui {

class ColorPairView;
class QuickMaskControl;

/// What the palette reads and asks of the program's tool selection.
class PaletteSelection {
public:
    virtual ~PaletteSelection() = default;
    virtual std::optional<std::string> activeToolID() const = 0;
    /// Makes a registered tool active; unknown ids change nothing.
    virtual void activate(const std::string& toolID) = 0;
    /// The tool the group shows: the one activated last in it, if any.
    virtual std::optional<std::string> shownToolID(const core::ToolGroupID& group) const = 0;
    /// Whether the active tool belongs to the group.
    virtual bool isActive(const core::ToolGroupID& group) const = 0;
};

/// The button of one tool group.
class ToolGroupButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString tooltip;
        QString hint;
        bool operator==(const Texts&) const = default;
    };

    ToolGroupButton(core::ToolGroupDescriptor group, std::vector<core::ToolDescriptor> tools,
                    PaletteSelection& selection, QWidget* parent = nullptr);

    /// The tool the button shows: the group's shown tool, else its first; none without tools.
    std::optional<core::ToolDescriptor> shown() const;
    /// Title, tooltip and hint of a tool, computed once per tool id.
    static Texts texts(const core::ToolDescriptor& tool, const core::ToolGroupDescriptor& group);
    /// Builds the context menu listing the group's tools.
    QMenu* makeMenu();
    /// The selection changed: update what the button shows.
    void selectionChanged();

    const core::ToolGroupDescriptor& group() const { return group_; }
    bool hasMenu() const { return tools_.size() > 1; }
    bool isActiveGroup() const;

    static inline std::int64_t bodyCount = 0;
    static inline std::int64_t glyphCount = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void nextCheckState() override {}

private:
    void refreshTexts();

    core::ToolGroupDescriptor group_;
    std::vector<core::ToolDescriptor> tools_;
    PaletteSelection& selection_;
    std::optional<std::string> lastShown_;
    bool lastActive_ = false;
};

class ToolPalette : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 44;

    /// `quickMask` may be null: the palette then has no quick mask button.
    /// `profile` gives the document's canvas profile for the colour pair.
    ToolPalette(const core::FeatureRegistry& registry, PaletteSelection& selection, core::ColorState& colors,
                QuickMaskControl* quickMask, std::function<std::optional<core::ColorProfile>()> profile,
                QWidget* parent = nullptr);

    /// The selection changed: the buttons follow, and a change of the active
    /// group scrolls it into view.
    void selectionChanged();
    /// The colours changed.
    void colorsChanged();

    std::vector<ToolGroupButton*> buttons() const { return buttons_; }
    QScrollArea* groupList() const { return scroll_; }
    ColorPairView* colorPair() const { return colorPair_; }
    /// The group of the active tool; none when no tool is active or the id is unknown.
    std::optional<std::string> activeGroupID() const;

    static std::int64_t buttonBodyCount() { return ToolGroupButton::bodyCount; }
    static std::int64_t glyphBodyCount() { return ToolGroupButton::glyphCount; }

private:
    const core::FeatureRegistry& registry_;
    PaletteSelection& selection_;
    QScrollArea* scroll_ = nullptr;
    ColorPairView* colorPair_ = nullptr;
    std::vector<ToolGroupButton*> buttons_;
    std::optional<std::string> lastActiveGroup_;
};

} // namespace tavrin::ui
