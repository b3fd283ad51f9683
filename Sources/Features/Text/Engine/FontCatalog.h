#pragma once
// The text library's one door to the installed fonts: families and faces for
// the pickers, the default face of a family, and a layer's font reference
// turned into a concrete font, with a fixed substitution chain when the face
// is not installed.
//
// The platform is reached through six operations of a `FontBackend`; the
// program's back end sits on fontconfig and Qt. Faces the documents name
// that Linux does not ship ("HelveticaNeue", "Helvetica") open through one
// table onto packaged faces and report the name asked for.
//
// Thread safety: `families`, `faces` and `defaultFace` on the main thread
// (the family list is cached there without a lock); `exactFont`, `resolve`
// and `substitute` on any thread (they keep no state).
#include <QFont>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavrin::text {

struct FontRef;

/// A font at a size, as the back end opened it.
struct PlatformFont {
    /// The font to lay out with; its pixel size is not set (the layout picks it).
    QFont font;
    std::string postScriptName;
    std::string familyName;
    std::string displayName;
    double size = 12;
};

/// The six platform operations the catalogue stands on.
class FontBackend {
public:
    /// One entry of a family member: a text or a number.
    using MemberEntry = std::variant<std::string, double>;

    virtual ~FontBackend() = default;
    /// Names of all installed families; hidden ones begin with ".".
    virtual std::vector<std::string> familyNames() const = 0;
    /// The members of a family, each [PostScript name, face name, …]; none for an unknown family.
    virtual std::optional<std::vector<std::vector<MemberEntry>>> members(const std::string& family) const = 0;
    /// The font of that PostScript name (possibly another one the platform picks instead).
    virtual std::optional<PlatformFont> fontNamed(const std::string& postScriptName, double size) const = 0;
    /// The font matching a family and, when given, a face name.
    virtual std::optional<PlatformFont> fontMatching(const std::string& family, const std::optional<std::string>& face,
                                                     double size) const = 0;
    virtual PlatformFont systemFont(double size) const = 0;
    /// Locale-aware, case-insensitive order with digit runs compared by value: a before b.
    virtual bool orderedBefore(const std::string& a, const std::string& b) const = 0;
};

namespace FontCatalog {

struct Face {
    std::string postScriptName;
    std::string style;
    bool operator==(const Face&) const = default;
};

struct Resolved {
    PlatformFont font;
    bool isSubstitute = false;
};

/// Installed families without hidden ones, sorted stably; built once and kept.
std::vector<std::string> families();
/// The family's faces in the back end's order; empty for an unknown family.
std::vector<Face> faces(const std::string& family);
/// The first face named Regular, Roman, Normal, Book, Medium or Standard, else the first face.
std::optional<Face> defaultFace(const std::string& family);
/// The font of exactly that PostScript name; none for an empty name or a stand-in.
std::optional<PlatformFont> exactFont(const std::string& postScriptName, double size);
/// The referenced face, or the substitute (then `isSubstitute`).
Resolved resolve(const FontRef& font, double size);
/// Family and style, family alone, "HelveticaNeue", "Helvetica", the system font.
PlatformFont substitute(const FontRef& font, double size);
/// The file browser's order of names: case-insensitive and locale-aware, with
/// runs of digits compared by value ("Font 9" before "Font 10"): a before b.
bool standardOrderedBefore(const std::string& a, const std::string& b);
/// The name a missing-font text gives a font.
std::string displayName(const PlatformFont& font);

/// The back end in use (fontconfig unless replaced).
const FontBackend& backend();
/// Replaces the back end (tests) and forgets the cached family list; null restores the program's.
void setBackendForTesting(std::shared_ptr<const FontBackend> backend);

} // namespace FontCatalog

} // namespace tavrin::text
