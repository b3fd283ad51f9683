#pragma once
// Colours in the colour space of a document: conversions between the
// program's colour values and the colours of the screen and of the colour
// dialog; the profile of the frontmost document; and the bridge that lets the
// one shared colour dialog edit the foreground or background colour without
// echoes.
//
// Thread safety: main thread only.
#include "Core/Color/Color.h"
#include "Core/Color/ColorSpace.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QColorDialog>

namespace tavrin::core {
class ColorState;
}

namespace tavrin::ui {

namespace DocumentColors {

/// Whether a space is the one of the profile (sRGB also matches extended sRGB,
/// Display P3 its extended form, an ICC profile equal bytes).
bool isSameSpace(const core::ColorSpace& space, const core::ColorProfile& profile);
/// The colour's values when it already is a colour of the profile's space,
/// clamped to 0…1 (NaN as 0); none otherwise.
std::optional<core::RGBAColor> valuesIfAlreadyIn(const core::ColorProfile& profile, const core::SpaceColor& color);
/// The colour as a colour of the profile; never fails.
core::RGBAColor documentColor(const core::SpaceColor& color, const core::ColorProfile& profile);
/// The same for a screen colour; none for a colour that has no components.
std::optional<core::RGBAColor> documentColor(const QColor& color, const core::ColorProfile& profile);
/// The screen colour that shows a colour of the profile (sRGB values, black when nothing works).
QColor qColor(const core::RGBAColor& color, const core::ColorProfile& profile);
/// The colour's values in extended sRGB, unclamped.
core::RGBAColor extendedSRGB(const core::RGBAColor& color, const core::ColorProfile& profile);

/// A two-way binding of a document colour.
struct ColorBinding {
    std::function<core::RGBAColor()> get;
    std::function<void(core::RGBAColor)> set;
};
/// A two-way binding of a colour of a colour space for a colour picker;
/// with `opaque` every colour written back gets alpha 1.
struct SpaceColorBinding {
    std::function<core::SpaceColor()> get;
    std::function<void(const core::SpaceColor&)> set;
};
SpaceColorBinding pickerBinding(ColorBinding binding, const core::ColorProfile& profile, bool opaque);

} // namespace DocumentColors

/// Told when the key document's profile changed.
class KeyDocumentProfileListener {
public:
    virtual ~KeyDocumentProfileListener() = default;
    virtual void keyDocumentProfileDidChange() = 0;
};

/// Which colour profile the frontmost document has, reported by the window
/// that becomes key.
class KeyDocumentProfile : public QObject {
    Q_OBJECT
public:
    using Provider = std::function<std::optional<core::ColorProfile>()>;

    KeyDocumentProfile() = default;
    static KeyDocumentProfile& shared();

    /// A window reports itself (held weakly) and its profile's provider.
    void report(QObject* owner, Provider provider);
    /// The reporting window's profile; sRGB once it is gone or gives none.
    core::ColorProfile profile() const;
    std::int64_t changes() const { return changes_; }
    /// Held weakly; a listener is never listed twice.
    void addListener(const std::shared_ptr<KeyDocumentProfileListener>& listener);

    QObject* panelClient() const { return panelClient_; }
    void setPanelClient(QObject* client) { panelClient_ = client; }

Q_SIGNALS:
    void profileChanged();

private:
    std::int64_t changes_ = 0;
    QPointer<QObject> owner_;
    Provider provider_;
    std::optional<core::ColorProfile> lastProfile_;
    std::vector<std::weak_ptr<KeyDocumentProfileListener>> listeners_;
    QPointer<QObject> panelClient_;
};

/// The colour last exchanged with the colour dialog.
struct ColorPanelHandoff {
    std::optional<QColor> last;
    void note(const QColor& color) { last = color; }
    bool stillOwns(const QColor& showing) const { return last && *last == showing; }
};

/// Connects the shared colour dialog to the foreground or background colour.
class ColorPanelBridge : public QObject, public KeyDocumentProfileListener {
    Q_OBJECT
public:
    static ColorPanelBridge& shared();
    /// The same bridge over its own profile source and dialog, for tests.
    ColorPanelBridge(KeyDocumentProfile& profiles, QColorDialog* dialog);

    /// Opens the dialog on one side of the colour state.
    void edit(core::ColorState& colors, bool foreground);
    /// The dialog's colour changed.
    void changed(const QColor& color);
    void keyDocumentProfileDidChange() override;

    QColorDialog* dialog() const { return dialog_; }
    const ColorPanelHandoff& handoff() const { return handoff_; }
    int profileChangesWhileClient() const { return profileChangesWhileClient_; }
    /// Points the bridge at a colour state that went away.
    void forgetColors() { colors_ = nullptr; }

private:
    std::optional<QColor> panelColor() const;
    void take(const QColor& color);
    /// Puts a colour into the dialog without it coming back as a change.
    void setDialogColor(const QColor& color);

    KeyDocumentProfile& profiles_;
    QPointer<QColorDialog> dialog_;
    core::ColorState* colors_ = nullptr;
    bool foreground_ = true;
    bool writing_ = false;
    ColorPanelHandoff handoff_;
    int profileChangesWhileClient_ = 0;
};

} // namespace tavrin::ui
