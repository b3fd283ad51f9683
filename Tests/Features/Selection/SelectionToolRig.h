#pragma once
// A selection tool working on a `SelectionRig` document through a tool
// context whose view shows the document at a chosen zoom from the origin.
#include "SelectionRig.h"

#include "Core/Model/ViewportModel.h"
#include "Features/Selection/Tools/SelectionTool.h"
#include "UI/Widgets/FakeToolContext.h"

#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace tavrin::selection::testing {

class SelectionToolContext : public ui::fakes::FakeToolContext {
public:
    SelectionToolContext(core::DocumentEditing& document, core::SettingsStore& settings, core::FeatureRegistry& registry)
        : document_(&document), settings_(&settings), registry_(&registry)
    {
    }
    core::DocumentEditing& document() override { return *document_; }
    core::SettingsStore& settings() override { return *settings_; }
    core::FeatureRegistry& registry() override { return *registry_; }
    core::ViewportModel& viewport() override { return view; }
    core::PointF viewPoint(core::PointF p) override { return {p.x * zoom, p.y * zoom}; }
    core::PointF documentPoint(core::PointF p) override { return {p.x / zoom, p.y / zoom}; }
    void setNeedsOverlayUpdate() override { ++overlayUpdates; }
    void report(const std::exception& error) override { reports.push_back(error.what()); }
    void announce(const std::string& message) override { announcements.push_back(message); }

    /// View points per document pixel; also given to the viewport.
    double zoom = 1;
    core::ViewportModel view;
    int overlayUpdates = 0;
    std::vector<std::string> reports;
    std::vector<std::string> announcements;

private:
    core::DocumentEditing* document_;
    core::SettingsStore* settings_;
    core::FeatureRegistry* registry_;
};

struct SelectionToolRig {
    SelectionRig doc;
    SelectionToolContext context{*doc.session, doc.settings, doc.registry};
    std::unique_ptr<SelectionTool> tool;

    SelectionToolRig(std::unique_ptr<SelectionTool> made, core::PixelSize size = {200, 100}) : doc(size), tool(std::move(made))
    {
        setZoom(1);
        tool->activate(context);
    }
    ~SelectionToolRig()
    {
        if (tool) tool->deactivate(context);
        settle();
    }
    void setZoom(double z)
    {
        context.zoom = z;
        context.view.configure({2000, 2000}, 1, {double(doc.state().canvas.size.width), double(doc.state().canvas.size.height)});
        context.view.setZoom(z);
    }
    static core::PointerEvent at(core::PointF p, core::ModifierFlags modifiers = 0, std::int64_t clicks = 1)
    {
        core::PointerEvent e;
        e.sample.location = p;
        e.viewLocation = p;
        e.modifiers = modifiers;
        e.clickCount = clicks;
        return e;
    }
    /// Press, one drag step and release; Meta held turns snapping off.
    void drag(core::PointF from, core::PointF to, core::ModifierFlags modifiers = core::Modifier::control)
    {
        tool->pointerDown(at(from, modifiers), context);
        tool->pointerDragged(at(to, modifiers), context);
        tool->pointerUp(at(to, modifiers), context);
    }
    void click(core::PointF p, core::ModifierFlags modifiers = core::Modifier::control, std::int64_t clicks = 1)
    {
        tool->pointerDown(at(p, modifiers, clicks), context);
        tool->pointerUp(at(p, modifiers, clicks), context);
    }
    bool key(std::uint16_t code, core::ModifierFlags modifiers = 0, std::string characters = {})
    {
        core::KeyEvent e;
        e.keyCode = code;
        e.modifiers = modifiers;
        e.characters = std::move(characters);
        return tool->keyDown(e, context);
    }
    /// Waits until every edit the tool started has finished.
    void settle()
    {
        if (tool) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !tool->hasPendingEdit(); }, 20000));
        }
    }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> result;
        const auto& entries = doc.session->history().entries();
        for (std::size_t i = 1; i <= doc.session->history().current() && i < entries.size(); ++i)
            result.push_back(entries[i].title);
        return result;
    }
};

} // namespace tavrin::selection::testing
