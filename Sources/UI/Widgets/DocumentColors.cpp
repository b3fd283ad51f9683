#include "UI/Widgets/DocumentColors.h"

#include "Core/Model/ColorState.h"

#include <QColorDialog>

#include <algorithm>
#include <cmath>

namespace tavrin::ui {

namespace DocumentColors {

namespace {

float unit(double value)
{
    if (std::isnan(value)) return 0;
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

float finiteOrZero(double value)
{
    return std::isfinite(value) ? static_cast<float>(value) : 0.0f;
}

/// A screen colour as a colour of extended sRGB (its components may leave 0…1).
std::optional<core::SpaceColor> spaceColor(const QColor& color)
{
    if (!color.isValid()) return std::nullopt;
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    if (!rgb.isValid()) return std::nullopt;
    return core::SpaceColor::make(core::ColorSpace::named(core::ColorSpace::Name::extendedSRGB),
                                  {rgb.redF(), rgb.greenF(), rgb.blueF()}, rgb.alphaF());
}

QColor fromSRGB(const core::SpaceColor& color)
{
    if (color.components.size() < 3) return {};
    return QColor::fromRgbF(static_cast<float>(color.components[0]), static_cast<float>(color.components[1]),
                            static_cast<float>(color.components[2]),
                            static_cast<float>(std::clamp(color.alpha, 0.0, 1.0)));
}

} // namespace

bool isSameSpace(const core::ColorSpace& space, const core::ColorProfile& profile)
{
    using Name = core::ColorSpace::Name;
    const auto name = space.name();
    switch (profile.kind()) {
    case core::ColorProfile::Kind::sRGB:
        return name && (*name == Name::sRGB || *name == Name::extendedSRGB);
    case core::ColorProfile::Kind::displayP3:
        return name && (*name == Name::displayP3 || *name == Name::extendedDisplayP3);
    case core::ColorProfile::Kind::icc:
        return !name && core::ColorProfile::from(space) == profile;
    }
    return false;
}

std::optional<core::RGBAColor> valuesIfAlreadyIn(const core::ColorProfile& profile, const core::SpaceColor& color)
{
    if (!color.space || color.components.size() < 3 || !isSameSpace(color.space, profile)) return std::nullopt;
    return core::RGBAColor(unit(color.components[0]), unit(color.components[1]), unit(color.components[2]),
                           unit(color.alpha));
}

core::RGBAColor documentColor(const core::SpaceColor& color, const core::ColorProfile& profile)
{
    if (auto values = valuesIfAlreadyIn(profile, color)) return *values;
    return core::RGBAColor(color, profile);
}

std::optional<core::RGBAColor> documentColor(const QColor& color, const core::ColorProfile& profile)
{
    const auto space = spaceColor(color);
    if (!space) return std::nullopt;
    return documentColor(*space, profile);
}

QColor qColor(const core::RGBAColor& color, const core::ColorProfile& profile)
{
    const core::SpaceColor inProfile = color.spaceColor(profile);
    if (auto srgb = inProfile.matched(core::ColorSpace::named(core::ColorSpace::Name::extendedSRGB))) {
        const QColor shown = fromSRGB(*srgb);
        if (shown.isValid()) return shown;
    }
    const QColor plain = fromSRGB(color.uiSRGBColor());
    return plain.isValid() ? plain : QColor(Qt::black);
}

core::RGBAColor extendedSRGB(const core::RGBAColor& color, const core::ColorProfile& profile)
{
    if (profile.kind() == core::ColorProfile::Kind::sRGB) return color;
    const auto matched =
        color.spaceColor(profile).matched(core::ColorSpace::named(core::ColorSpace::Name::extendedSRGB));
    if (!matched || matched->components.size() < 3) return color;
    return {finiteOrZero(matched->components[0]), finiteOrZero(matched->components[1]),
            finiteOrZero(matched->components[2]), color.a};
}

SpaceColorBinding pickerBinding(ColorBinding binding, const core::ColorProfile& profile, bool opaque)
{
    return {[get = binding.get, profile] { return get().spaceColor(profile); },
            [set = binding.set, profile, opaque](const core::SpaceColor& color) {
                core::RGBAColor stored = documentColor(color, profile);
                if (opaque) stored.a = 1;
                set(stored);
            }};
}

} // namespace DocumentColors

// ---------------------------------------------------------------- key document profile

KeyDocumentProfile& KeyDocumentProfile::shared()
{
    static KeyDocumentProfile* instance = new KeyDocumentProfile; // lives as long as the program
    return *instance;
}

core::ColorProfile KeyDocumentProfile::profile() const
{
    if (owner_ && provider_) return provider_().value_or(core::ColorProfile::sRGB());
    return core::ColorProfile::sRGB();
}

void KeyDocumentProfile::report(QObject* owner, Provider provider)
{
    const bool sameOwner = owner_ && owner_.data() == owner;
    owner_ = owner;
    provider_ = std::move(provider);
    const core::ColorProfile now = provider_ ? provider_().value_or(core::ColorProfile::sRGB())
                                             : core::ColorProfile::sRGB();
    if (sameOwner && lastProfile_ && *lastProfile_ == now) return;
    lastProfile_ = now;
    ++changes_;
    Q_EMIT profileChanged();
    std::erase_if(listeners_, [](const auto& weak) { return weak.expired(); });
    const auto listeners = listeners_;
    for (const auto& weak : listeners)
        if (auto listener = weak.lock()) listener->keyDocumentProfileDidChange();
}

void KeyDocumentProfile::addListener(const std::shared_ptr<KeyDocumentProfileListener>& listener)
{
    std::erase_if(listeners_, [&](const auto& weak) {
        auto held = weak.lock();
        return !held || held == listener;
    });
    listeners_.push_back(listener);
}

// ---------------------------------------------------------------- colour dialog bridge

ColorPanelBridge& ColorPanelBridge::shared()
{
    // Both live as long as the program; the dialog is made on first use.
    static ColorPanelBridge* bridge = [] {
        auto* dialog = new QColorDialog;
        dialog->setOption(QColorDialog::NoButtons);
        auto* made = new ColorPanelBridge(KeyDocumentProfile::shared(), dialog);
        // The shared profile holds listeners weakly; this one never goes away.
        static std::shared_ptr<KeyDocumentProfileListener> keep(made, [](KeyDocumentProfileListener*) {});
        KeyDocumentProfile::shared().addListener(keep);
        return made;
    }();
    return *bridge;
}

ColorPanelBridge::ColorPanelBridge(KeyDocumentProfile& profiles, QColorDialog* dialog)
    : profiles_(profiles), dialog_(dialog)
{
    if (dialog_) {
        dialog_->setOption(QColorDialog::ShowAlphaChannel, false);
        // The dialog's colour as it shows it (without alpha), not as it was handed over.
        connect(dialog_, &QColorDialog::currentColorChanged, this, [this](const QColor&) {
            if (!writing_) changed(dialog_->currentColor());
        });
    }
}

std::optional<QColor> ColorPanelBridge::panelColor() const
{
    if (!colors_) return std::nullopt;
    core::RGBAColor color = foreground_ ? colors_->foreground() : colors_->background();
    color.a = 1;
    return DocumentColors::qColor(color, profiles_.profile());
}

void ColorPanelBridge::setDialogColor(const QColor& color)
{
    writing_ = true;
    dialog_->setCurrentColor(color);
    writing_ = false;
    handoff_.note(dialog_->currentColor()); // what the dialog shows, not what was set
}

void ColorPanelBridge::edit(core::ColorState& colors, bool foreground)
{
    colors_ = &colors;
    foreground_ = foreground;
    profiles_.setPanelClient(this);
    if (!dialog_) return;
    setDialogColor(panelColor().value_or(QColor(Qt::black)));
    dialog_->show();
    dialog_->raise();
}

void ColorPanelBridge::changed(const QColor& color)
{
    take(color);
}

void ColorPanelBridge::take(const QColor& color)
{
    handoff_.note(color);
    if (!colors_) return;
    const auto converted = DocumentColors::documentColor(color, profiles_.profile());
    if (!converted) return;
    const core::RGBAColor opaque(converted->r, converted->g, converted->b, 1);
    if (foreground_)
        colors_->setForeground(opaque);
    else
        colors_->setBackground(opaque);
}

void ColorPanelBridge::keyDocumentProfileDidChange()
{
    if (profiles_.panelClient() != this) return;
    ++profileChangesWhileClient_;
    if (!dialog_ || !dialog_->isVisible()) return;
    const auto color = panelColor();
    // A colour another control put into the dialog is never overwritten.
    if (handoff_.stillOwns(dialog_->currentColor()) && color) setDialogColor(*color);
}

} // namespace tavrin::ui
