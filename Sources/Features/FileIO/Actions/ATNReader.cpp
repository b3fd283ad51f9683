#include "Features/FileIO/Actions/ATNReader.h"

#include "Features/FileIO/FileIOStrings.h"
#include "Features/FileIO/PSD/MacRoman.h"
#include "Features/FileIO/Support/Utf.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

namespace tavrin::fileio {
namespace {

using S = FileIOStrings;
using core::ForeignObject;
using core::ForeignReference;
using core::ForeignValue;

std::string atnErrorText(ATNReadError::Kind kind, const std::string& detail, std::int64_t number)
{
    using Kind = ATNReadError::Kind;
    switch (kind) {
    case Kind::truncated:
        return S::s("fileio.atn.error.truncated", "The file ends unexpectedly at byte %lld.", {core::FormatArg(number)});
    case Kind::notAnActionFile:
        return S::s("fileio.atn.error.notAnActionFile", "Not a Photoshop actions file (%@).", {core::FormatArg(detail)});
    case Kind::unsupportedVersion:
        return S::s("fileio.atn.error.version", "Action format version %lld is not supported (Tavrin reads version 16).",
                    {core::FormatArg(number)});
    case Kind::damaged:
        return S::s("fileio.atn.error.damaged", "The file is damaged (%@).", {core::FormatArg(detail)});
    case Kind::notSupported:
        return S::s("fileio.atn.error.notSupported", "The file uses something this version cannot read (%@).",
                    {core::FormatArg(detail)});
    case Kind::tooLarge:
        return S::s("fileio.atn.error.tooLarge", "The file is too large for an actions file (%lld bytes).",
                    {core::FormatArg(number)});
    case Kind::empty: return S::s("fileio.atn.error.empty", "The file is empty.");
    }
    return detail;
}

std::string quoted(const char* what, const std::string& code)
{
    return std::string(what) + " \u201E" + code + "\u201C";
}

template <class T> void reserveAtMost(std::vector<T>& list, std::uint32_t count, std::size_t limit)
{
    list.reserve(std::min<std::size_t>(count, limit));
}

core::ForeignStep atnStep(PSDReader& reader)
{
    core::ForeignStep step;
    reader.u8("aufgeklappt");
    step.isEnabled = reader.u8("aktiv") != 0;
    step.showsDialog = reader.u8("Dialog") != 0;
    reader.u8("Dialogart");
    const std::string kind = reader.fourCC("Schrittkennung");
    if (kind == "TEXT")
        step.event = ATNText::text(reader, ATNReader::length(reader, "Ereignisname"));
    else if (kind == "long")
        step.event = reader.fourCC("Ereignis");
    else
        throw ATNReadError::damaged("Schrittkennung \u201E" + kind + "\u201C");
    while (!step.event.empty() && step.event.back() == '\0') step.event.pop_back();
    step.displayName = ATNText::cleaned(ATNText::text(reader, ATNReader::length(reader, "Anzeigename")));
    const std::int32_t marker = reader.i32("Deskriptor-Marke");
    if (marker == -1) {
        step.descriptor = ATNDescriptorReader::read(reader, 0);
        if (const core::ForeignValue* target = (*step.descriptor)["null"])
            if (const core::ForeignReference* reference = target->referenceValue()) step.reference = *reference;
    } else if (marker != 0) {
        throw ATNReadError::damaged("Deskriptor-Marke " + std::to_string(marker));
    }
    return step;
}

core::ForeignAction atnAction(PSDReader& reader)
{
    core::ForeignAction action;
    action.id = core::Uuid::random();
    const std::uint16_t key = reader.u16("Funktionstaste");
    const bool shift = reader.u8("Umschalt") != 0;
    const bool command = reader.u8("Befehl") != 0;
    reader.u16("Farbe");
    action.name = ATNText::cleaned(ATNText::unicodeString(reader));
    reader.u8("aufgeklappt");
    action.functionKey = ATNReader::functionKey(key, shift, command);
    const std::uint32_t steps = ATNReader::count(reader, "Schritte");
    reserveAtMost(action.steps, steps, 256);
    for (std::uint32_t i = 0; i < steps; ++i) action.steps.push_back(atnStep(reader));
    return action;
}

core::ForeignActionSet atnSet(PSDReader& reader)
{
    const std::uint32_t version = reader.u32("Version");
    if (version != 16) {
        if ((version >> 16) != 0) throw ATNReadError::notAnActionFile("Version " + std::to_string(version));
        throw ATNReadError::unsupportedVersion(version);
    }
    core::ForeignActionSet set;
    set.id = core::Uuid::random();
    set.name = ATNText::cleaned(ATNText::unicodeString(reader));
    reader.u8("aufgeklappt");
    const std::uint32_t actions = ATNReader::count(reader, "Aktionen");
    reserveAtMost(set.actions, actions, 256);
    for (std::uint32_t i = 0; i < actions; ++i) set.actions.push_back(atnAction(reader));
    return set;
}

} // namespace

ATNReadError::ATNReadError(Kind kind, std::string detail, std::int64_t number)
    : std::runtime_error(atnErrorText(kind, detail, number)), kind_(kind), detail_(std::move(detail)), number_(number)
{
}

// ---------------------------------------------------------------- texts

std::string ATNText::unicodeString(PSDReader& reader)
{
    const std::uint32_t n = reader.u32("Unicode-L\u00E4nge");
    if (std::int64_t(n) > reader.remaining() / 2 + 1) throw ATNReadError::damaged("Unicode-L\u00E4nge " + std::to_string(n));
    std::u16string units;
    units.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) units.push_back(char16_t(reader.u16("Unicode-Zeichen")));
    if (!units.empty() && units.back() == 0) units.pop_back();
    return Utf::fromUtf16(units);
}

std::string ATNText::key(PSDReader& reader)
{
    const std::uint32_t length = reader.u32("Schl\u00FCssell\u00E4nge");
    if (length == 0) return reader.fourCC("K\u00FCrzel");
    if (std::int64_t(length) > reader.remaining())
        throw ATNReadError::damaged("Schl\u00FCssell\u00E4nge " + std::to_string(length));
    return text(reader, length);
}

std::string ATNText::text(PSDReader& reader, std::int64_t length)
{
    const std::vector<std::uint8_t> bytes = reader.take(length, "Text");
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; }))
        return std::string(bytes.begin(), bytes.end());
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!utf8.hasError()) return std::string(bytes.begin(), bytes.end());
    // Every byte has a Mac OS Roman character, so this is the last resort.
    return MacRoman::decode(bytes);
}

std::string ATNText::cleaned(std::string text)
{
    if (text.starts_with("$$$/"))
        if (const std::size_t equals = text.find('='); equals != std::string::npos) return text.substr(equals + 1);
    return text;
}

// ---------------------------------------------------------------- descriptors

ForeignObject ATNDescriptorReader::read(PSDReader& reader, int depth)
{
    if (depth > maximumDepth) throw ATNReadError::damaged("Deskriptor zu tief verschachtelt");
    ATNText::unicodeString(reader);  // the class's display name
    ForeignObject object;
    object.classID = ATNText::key(reader);
    const std::uint32_t items = ATNReader::count(reader, "Deskriptoreintr\u00E4ge");
    reserveAtMost(object.entries, items, 64);
    for (std::uint32_t i = 0; i < items; ++i) {
        std::string key = ATNText::key(reader);
        object.entries.push_back({std::move(key), value(reader, depth + 1)});
    }
    return object;
}

ForeignValue ATNDescriptorReader::value(PSDReader& reader, int depth)
{
    if (depth > maximumDepth) throw ATNReadError::damaged("Wert zu tief verschachtelt");
    const std::string type = reader.fourCC("Werttyp");
    if (type == "Objc" || type == "GlbO") return ForeignValue::object(read(reader, depth));
    if (type == "VlLs") {
        const std::uint32_t n = ATNReader::count(reader, "Listeneintr\u00E4ge");
        std::vector<ForeignValue> values;
        reserveAtMost(values, n, 64);
        for (std::uint32_t i = 0; i < n; ++i) values.push_back(value(reader, depth + 1));
        return ForeignValue::list(std::move(values));
    }
    if (type == "doub") return ForeignValue::number(reader.f64("doub"));
    if (type == "UntF") {
        const core::ForeignUnit unit(reader.fourCC("Einheit"));
        return ForeignValue::measure(core::ForeignMeasure{unit, reader.f64("UntF")});
    }
    if (type == "TEXT") return ForeignValue::text(ATNText::cleaned(ATNText::unicodeString(reader)));
    if (type == "enum") {
        std::string enumType = ATNText::key(reader);
        return ForeignValue::enumeration(std::move(enumType), ATNText::key(reader));
    }
    if (type == "long") return ForeignValue::integer(reader.i32("long"));
    if (type == "comp") return ForeignValue::integer(std::int64_t(reader.u64("comp")));
    if (type == "bool") return ForeignValue::boolean(reader.u8("bool") != 0);
    if (type == "type" || type == "GlbC") {
        ATNText::unicodeString(reader);
        return ForeignValue::classID(ATNText::key(reader));
    }
    if (type == "alis" || type == "tdta" || type == "Pth ") {
        const std::uint32_t n = ATNReader::length(reader, type == "Pth " ? "Pth" : type.c_str());
        return ForeignValue::data(reader.take(n, type == "Pth " ? "Pth" : type.c_str()));
    }
    if (type == "obj ") return ForeignValue::reference(reference(reader));
    if (type == "ObAr") {
        ATNReader::count(reader, "ObAr-Vorz\u00E4hler");
        ATNText::unicodeString(reader);
        ForeignObject object;
        object.classID = ATNText::key(reader);
        const std::uint32_t n = ATNReader::count(reader, "ObAr-Eintr\u00E4ge");
        reserveAtMost(object.entries, n, 16);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::string key = ATNText::key(reader);
            object.entries.push_back({std::move(key), value(reader, depth + 1)});
        }
        return ForeignValue::object(std::move(object));
    }
    if (type == "UnFl") {
        const core::ForeignUnit unit(reader.fourCC("UnFl-Einheit"));
        const std::uint32_t n = ATNReader::count(reader, "UnFl-Werte");
        if (reader.remaining() < 8 * std::int64_t(n)) throw ATNReadError::damaged("UnFl mit " + std::to_string(n) + " Werten");
        std::vector<double> values;
        reserveAtMost(values, n, 1024);
        for (std::uint32_t i = 0; i < n; ++i) values.push_back(reader.f64("UnFl"));
        return ForeignValue::measures(unit, std::move(values));
    }
    throw ATNReadError::notSupported(quoted("Deskriptortyp", type));
}

ForeignReference ATNDescriptorReader::reference(PSDReader& reader)
{
    using Form = ForeignReference::Form;
    const std::uint32_t n = ATNReader::count(reader, "Verweisglieder");
    std::vector<ForeignReference::Link> links;
    reserveAtMost(links, n, 8);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::string form = reader.fourCC("Verweisform");
        const auto classOf = [&] {
            ATNText::unicodeString(reader);
            return ATNText::key(reader);
        };
        if (form == "prop") {
            std::string classID = classOf();
            links.push_back({std::move(classID), Form::property(ATNText::key(reader))});
        } else if (form == "Clss") {
            links.push_back({classOf(), Form::classOnly()});
        } else if (form == "Enmr") {
            std::string classID = classOf();
            ATNText::key(reader);  // the enumeration's type
            const std::string value = ATNText::key(reader);
            links.push_back({std::move(classID), value == "Trgt" ? Form::current() : Form::enumerated(value)});
        } else if (form == "rele" || form == "Idnt" || form == "indx") {
            std::string classID = classOf();
            const std::int32_t number = reader.i32(form.c_str());
            links.push_back({std::move(classID), form == "rele"   ? Form::offset(number)
                                                 : form == "Idnt" ? Form::identifier(number)
                                                                  : Form::index(number)});
        } else if (form == "name") {
            std::string classID = classOf();
            links.push_back({std::move(classID), Form::named(ATNText::unicodeString(reader))});
        } else {
            throw ATNReadError::notSupported(quoted("Verweisform", form));
        }
    }
    return ForeignReference(std::move(links));
}

// ---------------------------------------------------------------- files

std::uint32_t ATNReader::count(PSDReader& reader, const char* label)
{
    const std::uint32_t n = reader.u32(label);
    if (n > maximumCount) throw ATNReadError::damaged(std::string(label) + ": " + std::to_string(n));
    return n;
}

std::uint32_t ATNReader::length(PSDReader& reader, const char* label)
{
    const std::uint32_t n = reader.u32(label);
    if (std::int64_t(n) > reader.remaining())
        throw ATNReadError::damaged(std::string(label) + ": L\u00E4nge " + std::to_string(n));
    return n;
}

std::optional<std::string> ATNReader::functionKey(std::uint16_t key, bool shift, bool command)
{
    if (key < 1 || key > 12) return std::nullopt;
    std::string text;
    if (command) text += "Ctrl+";
    if (shift) text += "Shift+";
    return text + "F" + std::to_string(key);
}

ATNReader::WithTail ATNReader::readWithTail(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) throw ATNReadError::empty();
    if (std::int64_t(bytes.size()) > maximumBytes) throw ATNReadError::tooLarge(std::int64_t(bytes.size()));
    PSDReader reader(bytes);
    try {
        core::ForeignActionSet set = atnSet(reader);
        return {std::move(set), reader.remaining()};
    } catch (const PSDError& error) {
        if (error.kind() == PSDError::Kind::truncated) throw ATNReadError::truncated(reader.offset());
        throw ATNReadError::damaged(error.description());
    }
}

core::ForeignActionSet ATNReader::read(const std::filesystem::path& file)
{
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(file, sizeError);
    if (!sizeError && size > std::uintmax_t(maximumBytes)) throw ATNReadError::tooLarge(std::int64_t(size));

    // One byte more than allowed is read, so that a file whose size could not
    // be known (a pipe, a device) is still refused without reading on.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), file.string());
    std::vector<std::uint8_t> bytes;
    bytes.reserve(sizeError ? 0 : std::size_t(size));
    constexpr std::size_t chunk = 1 << 20;
    std::vector<char> buffer(chunk);
    while (in && std::int64_t(bytes.size()) <= maximumBytes) {
        const std::size_t want = std::min<std::size_t>(chunk, std::size_t(maximumBytes + 1) - bytes.size());
        in.read(buffer.data(), std::streamsize(want));
        const auto got = std::size_t(in.gcount());
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(got));
        if (got < want) break;
    }
    if (in.bad()) throw std::system_error(EIO, std::generic_category(), file.string());
    if (std::int64_t(bytes.size()) > maximumBytes) throw ATNReadError::tooLarge(std::int64_t(bytes.size()));

    core::ForeignActionSet set = readWithTail(bytes).set;
    if (set.name.empty()) set.name = file.stem().string();
    return set;
}

} // namespace tavrin::fileio
