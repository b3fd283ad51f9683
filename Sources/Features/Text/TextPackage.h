#pragma once
// The one thing the application takes from the text library: its feature
// package. The program calls `registerIn` once at start-up, sixth among the
// feature packages; the library is reached only through what it registers.
//
// Thread safety: main thread only, where the registry lives.
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreStrings.h"

#include <QStringList>

namespace tavrin::text {

struct TextPackage {
    struct IDs {
        static constexpr const char* typeGroup = "text.type";
        static constexpr const char* shapeGroup = "text.shape";
        static constexpr const char* typeTool = "text.type";
        static constexpr const char* rectangleTool = "text.rectangle";
        static constexpr const char* ellipseTool = "text.ellipse";
        static constexpr const char* lineTool = "text.line";
        static constexpr const char* textInspector = "text.inspector";
        static constexpr const char* shapeInspector = "text.shapeInspector";
    };

    /// "Text" (key "text.package.name").
    static core::LocalizedString displayName();
    /// Registers the library's contributions in their fixed order; cannot fail.
    static void registerIn(core::FeatureRegistry& registry);
};

static_assert(core::FeaturePackage<TextPackage>);

/// The diagnostic probes of the type tool and its options bar, started by the
/// launch arguments "-QVTextToolProbe" and "-QVTextOptionsProbe", at most once
/// per process.
namespace TextProbes {
/// Marks each probe the program's launch arguments ask for started unless it
/// already was; answers how many started now.
int startIfRequested();
/// The same for the given launch arguments.
int startIfRequested(const QStringList& arguments);
} // namespace TextProbes

} // namespace tavrin::text
